// Key reduction against hand-worked channels: a straight line keeps its two
// ends, a step its corners, exactly; a sine the keys its curvature needs; and
// the keys, once written and read back, evaluate to the very values the
// reduction checked.

#include "pellmora/convert/reduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pellmora/envelope/envelope.h"
#include "pellmora/motion/motion_reader.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

constexpr double PI = 3.14159265358979323846;

std::vector<float> keyTimes(int n, double rate = KEY_RATE) {
  std::vector<float> times(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) times[static_cast<std::size_t>(i)] = motionKeyTimeAsRead(i, rate);
  return times;
}

ReducedChannel reduced(const std::vector<double>& values, double tolerance,
                       const char* forced = nullptr) {
  const std::vector<float> times = keyTimes(static_cast<int>(values.size()));
  ReducedChannel out;
  reduceChannel(values.data(), times.data(), static_cast<int>(values.size()), tolerance, forced,
                &out);
  return out;
}

std::vector<int> framesOf(const ReducedChannel& channel) {
  std::vector<int> frames;
  for (const MotionKey& k : channel.keys) frames.push_back(k.frame);
  return frames;
}

std::vector<int> shapesOf(const ReducedChannel& channel) {
  std::vector<int> shapes;
  for (const MotionKey& k : channel.keys) shapes.push_back(k.shape);
  return shapes;
}

// Every key time's value within the tolerance plus the text's rounding.
void expectWithin(const ReducedChannel& channel, const std::vector<double>& values,
                  double tolerance) {
  ASSERT_EQ(channel.evaluated.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_LE(std::fabs(static_cast<double>(channel.evaluated[i]) - values[i]), tolerance + 1e-6)
        << "key " << i;
}

TEST(ReduceChannel, AStraightLineKeepsItsTwoEnds) {
  std::vector<double> line(41);
  for (int i = 0; i <= 40; ++i) line[static_cast<std::size_t>(i)] = -0.25 + 0.0125 * i;
  const ReducedChannel r = reduced(line, 1e-6);
  EXPECT_EQ(framesOf(r), (std::vector<int>{0, 40}));
  EXPECT_EQ(shapesOf(r), (std::vector<int>{SHAPE_HERM, SHAPE_LINE}));
  expectWithin(r, line, 1e-6);
}

TEST(ReduceChannel, AStepKeepsItsCornersAndStaysExact) {
  const std::vector<double> step = {0, 0, 0, 0, 1, 1, 1, 1};
  const ReducedChannel r = reduced(step, 1e-3);
  EXPECT_EQ(framesOf(r), (std::vector<int>{0, 3, 4, 7}));
  // The corner's interval holds no key between: a Hermite with the tangents of one key per frame.
  EXPECT_EQ(shapesOf(r), (std::vector<int>{SHAPE_HERM, SHAPE_LINE, SHAPE_HERM, SHAPE_LINE}));
  for (std::size_t i = 0; i < step.size(); ++i)
    EXPECT_EQ(r.evaluated[i], static_cast<float>(step[i])) << "key " << i;
}

TEST(ReduceChannel, AConstantKeepsItsEnds) {
  const std::vector<double> flat(500, 0.123456);
  const ReducedChannel r = reduced(flat, 1e-9);
  EXPECT_EQ(framesOf(r), (std::vector<int>{0, 499}));
  for (const float v : r.evaluated) EXPECT_EQ(v, 0.123456f);
}

// A sine of amplitude 1 and a period of 50 keys. A cubic through an interval of
// h keys misses it by about h^4 w^4 / 384 (w = 2 pi / 50 per key) with exact
// tangents, so 1e-4 allows intervals of some 3.5 keys, 1e-2 of some 11; the
// least-squares tangents reach farther, but never three times as far.
TEST(ReduceChannel, ASineKeepsTheKeysItsCurvatureNeeds) {
  std::vector<double> sine(201);
  for (int i = 0; i <= 200; ++i) sine[static_cast<std::size_t>(i)] = std::sin(2.0 * PI * i / 50.0);
  const struct {
    double tolerance;
    double interval;  // h from the fourth derivative
  } cases[] = {{1e-4, 3.52}, {1e-3, 6.26}, {1e-2, 11.1}};
  std::size_t before = sine.size() + 1;
  for (const auto& c : cases) {
    const ReducedChannel r = reduced(sine, c.tolerance);
    expectWithin(r, sine, c.tolerance);
    const double intervals = static_cast<double>(r.keys.size() - 1);
    EXPECT_LE(intervals, 200.0 / c.interval + 1.0) << c.tolerance;
    EXPECT_GE(intervals, 200.0 / (3.0 * c.interval)) << c.tolerance;
    EXPECT_LT(r.keys.size(), before) << c.tolerance;
    before = r.keys.size();
    for (std::size_t k = 1; k < r.keys.size(); ++k)
      EXPECT_LE(r.keys[k].frame - r.keys[k - 1].frame, 3.0 * c.interval) << c.tolerance;
  }
}

TEST(ReduceChannel, ForcedKeysStayAndEdgesAreKept) {
  std::vector<double> line(20);
  for (int i = 0; i < 20; ++i) line[static_cast<std::size_t>(i)] = 0.5 * i;
  std::vector<char> forced(20, 0);
  forced[7] = 1;
  EXPECT_EQ(framesOf(reduced(line, 1e-3, forced.data())), (std::vector<int>{0, 7, 19}));
  EXPECT_EQ(framesOf(reduced({2.0}, 1e-3)), (std::vector<int>{0}));
  EXPECT_EQ(framesOf(reduced({2.0, -1.0}, 1e-3)), (std::vector<int>{0, 1}));
  EXPECT_TRUE(reduced({}, 1e-3).keys.empty());
}

// Noise the tolerance cannot cover keeps every key, and each evaluates to its own value.
TEST(ReduceChannel, NoiseAboveTheToleranceKeepsEveryKey) {
  std::vector<double> noise(64);
  for (int i = 0; i < 64; ++i)
    noise[static_cast<std::size_t>(i)] = (i * 7919 % 13) * 0.01 * ((i & 1) ? 1 : -1);
  const ReducedChannel r = reduced(noise, 1e-5);
  EXPECT_EQ(r.keys.size(), noise.size());
  expectWithin(r, noise, 1e-5);
}

// A line sink that keeps the file's text.
int keep(void* context, const char* line, std::size_t length) {
  static_cast<std::string*>(context)->append(line, length);
  return 1;
}

// The reduced keys written as a motion file and read back by the library's reader:
// evaluateEnvelope gives, at every key time, the values the reduction checked.
TEST(ReduceChannel, TheFileReadBackEvaluatesToTheCheckedValuesBitForBit) {
  const int n = 120;
  std::vector<MotionFrame> frames(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = i / 30.0;
    MotionFrame& f = frames[static_cast<std::size_t>(i)];
    f.position[0] = static_cast<float>(1000.0 * std::sin(t));
    f.position[1] = static_cast<float>(i < 60 ? 5.0 : 25.0);
    f.position[2] = static_cast<float>(-40.0 + 3.0 * i);
    f.rotation[0] = static_cast<float>(0.8 * std::cos(2.0 * t));
    f.rotation[1] = static_cast<float>(0.1 * t * t);
    f.rotation[2] = static_cast<float>(std::sin(5.0 * t) * std::exp(-t));
  }
  const double rate = 30.0;
  const std::vector<float> times = keyTimes(n, rate);
  std::vector<ReducedChannel> channels(MOTION_KEYED_CHANNEL_COUNT);
  MotionChannelKeys keys[MOTION_KEYED_CHANNEL_COUNT];
  for (int c = 0; c < MOTION_KEYED_CHANNEL_COUNT; ++c) {
    std::vector<double> values;
    values.reserve(frames.size());
    for (const MotionFrame& f : frames)
      values.push_back(c < 3 ? static_cast<double>(f.position[c]) * POSITION_SCALE
                             : static_cast<double>(f.rotation[c - 3]));
    reduceChannel(values.data(), times.data(), n, c < 3 ? 2e-5 : 1e-4, nullptr,
                  &channels[static_cast<std::size_t>(c)]);
    const std::vector<MotionKey>& k = channels[static_cast<std::size_t>(c)].keys;
    keys[c] = MotionChannelKeys{k.data(), static_cast<int>(k.size())};
    EXPECT_LT(k.size(), static_cast<std::size_t>(n / 2)) << "channel " << c;
  }
  MotionKeying keying;
  keying.keyRate = rate;
  std::string text;
  ASSERT_EQ(formatMotionFileReduced(frames.data(), n, &keying, keys, keep, &text), 1);
  testing::ScratchDir scratch;
  const std::string path = scratch.path("reduced.mot");
  testing::writeFile(path, text);
  MotionFile motion{};
  ASSERT_EQ(readMotionFile(path.c_str(), &motion, nullptr), MOTION_READ_OK);
  for (int c = 0; c < MOTION_KEYED_CHANNEL_COUNT; ++c) {
    const Envelope* env = motion.channels[c];
    EXPECT_EQ(env->keyCount, keys[c].count);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(evaluateEnvelope(env, times[static_cast<std::size_t>(i)]),
                channels[static_cast<std::size_t>(c)].evaluated[static_cast<std::size_t>(i)])
          << "channel " << c << " key " << i;
  }
  freeMotionFile(&motion);
  // A Hermite key's line: value, time, shape 1, three zeros, the tangents, a zero.
  const std::size_t hermite = text.find(" 1 0 0 0 ");
  ASSERT_NE(hermite, std::string::npos);
  EXPECT_NE(text.find(" 0\n", hermite), std::string::npos);
}

}  // namespace
}  // namespace pellmora

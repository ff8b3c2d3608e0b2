// The conversion options against hand-worked keys of a small capture, and
// unwrapping against captures that turn all the way round.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pellmora/convert/conversion_options.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/pose/motion_rotation.h"
#include "pellmora/testing/motion_lines.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

// Three frames at 30 per second in centimetres; the base pose turned 90
// degrees about Z.
constexpr const char* CAPTURE =
    "# c\n[Header]\nNumFrames 3\nDataFrameRate 30\nEulerRotationOrder ZYX\n"
    "RotationUnits Degrees\nCalibrationUnits cm\nScaleFactor 1\n"
    "[SegmentNames&Hierarchy]\nHips GLOBAL\n[BasePosition]\nHips 1 2 3 0 0 90 10\n"
    "[Hips]\n1 10 0 0 0 0 0 1\n2 0 20 0 0 0 0 1\n3 0 0 -5 0 0 0 1\n";

// The key times of one channel's key lines in a motion file's text.
std::vector<std::string> keyTimes(const std::string& motion, int channel) {
  std::vector<std::string> times;
  const std::string head = "Channel " + std::to_string(channel) + "\n{ Envelope\n";
  std::size_t at = motion.find(head);
  if (at == std::string::npos) return times;
  at = motion.find('\n', at + head.size()) + 1;
  while (motion.compare(at, 6, "  Key ") == 0) {
    const std::size_t value = motion.find(' ', at + 6) + 1;
    times.push_back(motion.substr(value, motion.find(' ', value) - value));
    at = motion.find('\n', at) + 1;
  }
  return times;
}

// Converts CAPTURE with `options` into a scratch directory; returns Hips.mot.
std::string convertWith(const ConversionOptions& options) {
  auto area = std::make_unique<WorkArea>();
  const std::string text = CAPTURE;
  area->text.assign(text.begin(), text.end());
  HtrScanNotes notes;
  const int sections = htrScanNoted(area.get(), &notes);
  SettledConversion settled;
  std::string error;
  EXPECT_EQ(settleConversion(area.get(), &notes, sections, &options, &settled, &error), 1) << error;
  testing::ScratchDir out;
  EXPECT_EQ(
      writeMotionFiles(area.get(), sections, testing::prefixOf(out).c_str(), 1, nullptr, &settled),
      1);
  return testing::readFile(out.path("Hips.mot"));
}

using Keys = std::vector<std::string>;

TEST(ConversionOptionKeys, EachOptionAgainstHandWorkedKeys) {
  const struct {
    const char* what;
    const char* keyRate;
    const char* units;
    bool withBase;
    Keys times, x, y, z, bank;
  } cases[] = {
      // 1/25 s apart, positions x 0.0001, the base pose left out.
      {"default",
       "25",
       "capture",
       false,
       {"0", "0.04", "0.08"},
       {"0.001000", "0.000000", "0.000000"},
       {"0.000000", "0.002000", "0.000000"},
       {"0.000000", "0.000000", "-0.000500"},
       {"-0.000000", "-0.000000", "-0.000000"}},
      // DataFrameRate 30: float(1/30) and float(2/30) as their shortest texts.
      {"key-rate capture",
       "capture",
       "capture",
       false,
       {"0", "0.033333335", "0.06666667"},
       {"0.001000", "0.000000", "0.000000"},
       {"0.000000", "0.002000", "0.000000"},
       {"0.000000", "0.000000", "-0.000500"},
       {"-0.000000", "-0.000000", "-0.000000"}},
      {"key-rate 10",
       "10",
       "capture",
       false,
       {"0", "0.1", "0.2"},
       {"0.001000", "0.000000", "0.000000"},
       {"0.000000", "0.002000", "0.000000"},
       {"0.000000", "0.000000", "-0.000500"},
       {"-0.000000", "-0.000000", "-0.000000"}},
      // Centimetres: 10 cm is 0.1 m.
      {"units metres",
       "25",
       "metres",
       false,
       {"0", "0.04", "0.08"},
       {"0.100000", "0.000000", "0.000000"},
       {"0.000000", "0.200000", "0.000000"},
       {"0.000000", "0.000000", "-0.050000"},
       {"-0.000000", "-0.000000", "-0.000000"}},
      {"units 0.5",
       "25",
       "0.5",
       false,
       {"0", "0.04", "0.08"},
       {"5.000000", "0.000000", "0.000000"},
       {"0.000000", "10.000000", "0.000000"},
       {"0.000000", "0.000000", "-2.500000"},
       {"-0.000000", "-0.000000", "-0.000000"}},
      // Base translation (1, 2, 3) plus the frame's, unturned; the rotation the
      // base's Rz(90 degrees): bank = -z = -pi/2 at every key.
      {"with-base",
       "25",
       "capture",
       true,
       {"0", "0.04", "0.08"},
       {"0.001100", "0.000100", "0.000100"},
       {"0.000200", "0.002200", "0.000200"},
       {"0.000300", "0.000300", "-0.000200"},
       {"-1.570796", "-1.570796", "-1.570796"}},
      {"all four",
       "capture",
       "metres",
       true,
       {"0", "0.033333335", "0.06666667"},
       {"0.110000", "0.010000", "0.010000"},
       {"0.020000", "0.220000", "0.020000"},
       {"0.030000", "0.030000", "-0.020000"},
       {"-1.570796", "-1.570796", "-1.570796"}},
  };
  for (const auto& c : cases) {
    ConversionOptions options;
    std::string error;
    ASSERT_EQ(parseKeyRateOption(c.keyRate, &options, &error), 1);
    ASSERT_EQ(parseUnitsOption(c.units, &options, &error), 1);
    options.withBase = c.withBase;
    const std::string motion = convertWith(options);
    for (int channel = 0; channel < MOTION_KEYED_CHANNEL_COUNT; ++channel)
      EXPECT_EQ(keyTimes(motion, channel), c.times) << c.what << " channel " << channel;
    EXPECT_EQ(testing::keyValues(motion, 0), c.x) << c.what;
    EXPECT_EQ(testing::keyValues(motion, 1), c.y) << c.what;
    EXPECT_EQ(testing::keyValues(motion, 2), c.z) << c.what;
    EXPECT_EQ(testing::keyValues(motion, 5), c.bank) << c.what;
  }
}

TEST(ConversionOptionKeys, DefaultOptionsGiveTodaysBytes) {
  auto area = std::make_unique<WorkArea>();
  const std::string text = CAPTURE;
  area->text.assign(text.begin(), text.end());
  const int sections = htrScan(area.get());
  testing::ScratchDir plain;
  ASSERT_EQ(writeMotionFiles(area.get(), sections, testing::prefixOf(plain).c_str()), 1);
  EXPECT_EQ(convertWith(ConversionOptions{}), testing::readFile(plain.path("Hips.mot")));
}

// Resampling CAPTURE (30 frames per second): at its own rate the bytes of
// key-rate capture, with every other option too; at twice it, a key half way
// between each two frames.
TEST(ConversionOptionKeys, ResampleAtTheCapturesRateAndBetweenFrames) {
  for (const bool withBase : {false, true}) {
    ConversionOptions keyed;
    std::string error;
    ASSERT_EQ(parseKeyRateOption("capture", &keyed, &error), 1);
    keyed.unwrap = true;
    keyed.withBase = withBase;
    ConversionOptions resampled = keyed;
    resampled.keyRateMode = KEY_RATE_DEFAULT;
    ASSERT_EQ(parseResampleOption("30", &resampled, &error), 1);
    EXPECT_EQ(convertWith(resampled), convertWith(keyed)) << "with-base " << withBase;
  }
  ConversionOptions twice;
  std::string error;
  ASSERT_EQ(parseResampleOption("60", &twice, &error), 1);
  const std::string motion = convertWith(twice);
  for (int channel = 0; channel < MOTION_KEYED_CHANNEL_COUNT; ++channel)
    EXPECT_EQ(keyTimes(motion, channel),
              (Keys{"0", "0.016666668", "0.033333335", "0.05", "0.06666667"}))
        << channel;
  EXPECT_EQ(testing::keyValues(motion, 0),
            (Keys{"0.001000", "0.000500", "0.000000", "0.000000", "0.000000"}));
  EXPECT_EQ(testing::keyValues(motion, 1),
            (Keys{"0.000000", "0.001000", "0.002000", "0.001000", "0.000000"}));
  EXPECT_EQ(testing::keyValues(motion, 2),
            (Keys{"0.000000", "0.000000", "0.000000", "-0.000250", "-0.000500"}));
  // The size each file is expected to take (the full disk's "needed about N") counts its keys.
  for (const char* rate : {"60", "15"}) {
    ConversionOptions options;
    ASSERT_EQ(parseResampleOption(rate, &options, &error), 1);
    auto area = std::make_unique<WorkArea>();
    const std::string text = CAPTURE;
    area->text.assign(text.begin(), text.end());
    HtrScanNotes notes;
    const int sections = htrScanNoted(area.get(), &notes);
    SettledConversion settled;
    ASSERT_EQ(settleConversion(area.get(), &notes, sections, &options, &settled, &error), 1);
    testing::ScratchDir out;
    std::vector<MotionFileOutcome> outcomes;
    ASSERT_EQ(writeMotionFiles(area.get(), sections, testing::prefixOf(out).c_str(), 1, &outcomes,
                               &settled),
              1);
    ASSERT_EQ(outcomes.size(), 1u);
    // Three frames, 1/15 s: keys at 0 and 1/15 s at 15, five at 60.
    EXPECT_EQ(outcomes[0].bytes, estimatedMotionFileBytes(rate[0] == '6' ? 5 : 2)) << rate;
  }
}

// A Z-up capture in millimetres: the hips 950 up Z, their base turning the bone axis Y to
// Z (Rx(90)), the chest 100 along it; each frame moves the hips (10, 20, 5) and turns them
// 30 degrees about their own Y, which is the world's up.
std::string zUpCapture(const char* up) {
  return std::string(
             "# c\n[Header]\nNumFrames 2\nEulerRotationOrder ZYX\nRotationUnits Degrees\n") +
         "GlobalAxisofGravity " + up +
         "\n[SegmentNames&Hierarchy]\nHips GLOBAL\nChest Hips\n[BasePosition]\n"
         "Hips 0 0 950 90 0 0 10\nChest 0 100 0 0 0 0 20\n"
         "[Hips]\n1 10 20 5 0 30 0 1\n2 10 20 5 0 30 0 1\n[Chest]\n1 0 0 0 0 0 0 1\n"
         "2 0 0 0 0 0 0 1\n";
}

// Converts `text` with `options`; returns each file's text by its name.
std::string convertText(const std::string& text, const ConversionOptions& options,
                        const char* file) {
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  HtrScanNotes notes;
  const int sections = htrScanNoted(area.get(), &notes);
  SettledConversion settled;
  std::string error;
  EXPECT_EQ(settleConversion(area.get(), &notes, sections, &options, &settled, &error), 1) << error;
  testing::ScratchDir out;
  EXPECT_EQ(
      writeMotionFiles(area.get(), sections, testing::prefixOf(out).c_str(), 1, nullptr, &settled),
      1);
  return testing::readFile(out.path(file));
}

ConversionOptions upY(bool withBase) {
  ConversionOptions o;
  std::string error;
  EXPECT_EQ(parseUpOption("y", &o, &error), 1) << error;
  o.withBase = withBase;
  return o;
}

// The turn by hand: (x, y, z) to (x, z, -y) outside the hips' whole transform
// T((0, 0, 950) + (10, 20, 5)) Rx(90) Ry(30). With the base pose in the motion, the hips
// stand at (10, 955, -20) turned Ry(30): heading 30 degrees, nothing else. Without it,
// the motion is what the base pose composes to that: (10, 955, -20) - (0, 0, 950) and
// Rx(-90) Ry(30), which is heading 90, pitch -60, bank -90 degrees. The chest is a child:
// its file is the same either way.
TEST(UpOption, TurnsTheRootOfAZUpCaptureByHand) {
  const struct {
    bool withBase;
    Keys x, y, z;
    float hpbDegrees[3];
  } cases[] = {
      {true,
       {"0.001000", "0.001000"},
       {"0.095500", "0.095500"},
       {"-0.002000", "-0.002000"},
       {30.0f, 0.0f, 0.0f}},
      {false,
       {"0.001000", "0.001000"},
       {"0.095500", "0.095500"},
       {"-0.097000", "-0.097000"},
       {90.0f, -60.0f, -90.0f}},
  };
  for (const auto& c : cases) {
    const std::string motion = convertText(zUpCapture("Z"), upY(c.withBase), "Hips.mot");
    EXPECT_EQ(testing::keyValues(motion, 0), c.x) << c.withBase;
    EXPECT_EQ(testing::keyValues(motion, 1), c.y) << c.withBase;
    EXPECT_EQ(testing::keyValues(motion, 2), c.z) << c.withBase;
    // The channels as the host reads them back: the rotation hand-worked above.
    float hpb[3];
    for (int a = 0; a < 3; ++a)
      hpb[a] = std::stof(testing::keyValues(motion, MOTION_HEADING_CHANNEL + a)[0]);
    const HMatrix got = poseMotionRotation(hpb);
    const EulerAngles want{static_cast<float>(c.hpbDegrees[0] * DEG_TO_RAD),
                           static_cast<float>(c.hpbDegrees[1] * DEG_TO_RAD),
                           static_cast<float>(c.hpbDegrees[2] * DEG_TO_RAD), MOTION_ROTATION_ORDER};
    HMatrix expected;
    eulerToMatrix(&want, &expected);
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got.m[r][k], expected.m[r][k], 2e-6) << c.withBase << " " << r << k;
    }
    ConversionOptions plain;
    plain.withBase = c.withBase;
    EXPECT_EQ(convertText(zUpCapture("Z"), upY(c.withBase), "Chest.mot"),
              convertText(zUpCapture("Z"), plain, "Chest.mot"))
        << c.withBase;
  }
}

// A capture that declares Y up, or nothing, is written as without the option, byte for
// byte, with and without the base pose; so is one that declares Z without the option.
TEST(UpOption, AYUpCaptureIsUnchanged) {
  for (const bool withBase : {false, true}) {
    ConversionOptions plain;
    plain.withBase = withBase;
    for (const char* up : {"Y", "y"}) {
      for (const char* file : {"Hips.mot", "Chest.mot"})
        EXPECT_EQ(convertText(zUpCapture(up), upY(withBase), file),
                  convertText(zUpCapture(up), plain, file))
            << up << " " << file << " " << withBase;
    }
    EXPECT_EQ(convertText(CAPTURE, upY(withBase), "Hips.mot"), convertWith(plain)) << withBase;
  }
}

// The rotation of one heading, pitch and bank.
HMatrix hpbMatrix(const float hpb[3]) {
  const EulerAngles angles = motionHpbToEuler(hpb);
  HMatrix m;
  eulerToMatrix(&angles, &m);
  return m;
}

double largestJump(const std::vector<MotionFrame>& frames) {
  double jump = 0.0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    for (int a = 0; a < 3; ++a)
      jump = std::fmax(
          jump, std::fabs(static_cast<double>(frames[i].rotation[a]) - frames[i - 1].rotation[a]));
  }
  return jump;
}

constexpr double PI = 3.14159265358979323846;

TEST(UnwrapMotionRotations, NearestSolutionOfTheSameRotation) {
  const auto f = [](double h, double p, double b) {
    return MotionFrame{{0, 0, 0},
                       {static_cast<float>(h), static_cast<float>(p), static_cast<float>(b)}};
  };
  const struct {
    const char* what;
    MotionFrame previous, next;
    float expected[3];
  } cases[] = {
      // Heading crosses pi: a whole turn added.
      {"heading past pi", f(3.0, 0, 0), f(-3.0, 0, 0), {static_cast<float>(-3.0 + 2 * PI), 0, 0}},
      {"bank past -pi",
       f(0, 0.5, -3.1),
       f(0, 0.5, 3.1),
       {0, 0.5f, static_cast<float>(3.1 - 2 * PI)}},
      // Pitch over the top: the other solution (h + pi, pi - p, b + pi) is the near one.
      {"pitch over the top", f(0, 1.5, 0), f(PI, PI - 1.6, PI), {0, 1.6f, 0}},
      // Already near: unchanged.
      {"near", f(0.1, 0.2, 0.3), f(0.2, 0.1, 0.4), {0.2f, 0.1f, 0.4f}},
      // Two turns away: both taken off.
      {"two turns", f(0.5, 0, 0), f(0.5 + 4 * PI, 0, 0), {0.5f, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<MotionFrame> frames = {c.previous, c.next};
    const HMatrix before = hpbMatrix(frames[1].rotation);
    unwrapMotionRotations(frames.data(), 2);
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(frames[1].rotation[a], c.expected[a], 2e-6) << c.what << " angle " << a;
    EXPECT_EQ(frames[0].rotation[0], c.previous.rotation[0]) << c.what;  // the first stays
    const HMatrix after = hpbMatrix(frames[1].rotation);
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(after.m[r][k], before.m[r][k], 1e-6) << c.what;
    }
  }
}

TEST(UnwrapMotionRotations, FullTurnsLeaveNoJumpAndTheSameRotations) {
  const struct {
    const char* what;
    double x, y, z;   // degrees per frame
    double maxStep;   // the largest change from key to key once unwrapped
    int order;        // index of HTR_ROTATION_ORDERS
    bool plainJumps;  // the default conversion jumps by more than pi somewhere
  } cases[] = {
      // One axis at 7 degrees a frame: 0.122 radians a key, nothing more.
      {"about Y", 0, 7, 0, 0.2, HTR_DEFAULT_ROTATION_ORDER, true},
      {"about X, through the poles of pitch", 7, 0, 0, 0.2, HTR_DEFAULT_ROTATION_ORDER, true},
      {"about Z", 0, 0, -7, 0.2, HTR_DEFAULT_ROTATION_ORDER, true},
      // Mixed turns: near the poles heading and bank may swing fast, never past pi.
      {"about all three", 3, 7, 5, PI, HTR_DEFAULT_ROTATION_ORDER, false},
      {"about all three, another order", 5, -3, 7, PI, 0, false},
      {"fast about all three", 23, 31, 17, PI, HTR_DEFAULT_ROTATION_ORDER, true},
  };
  for (const auto& c : cases) {
    std::vector<HtrFrame> captured(60);  // 420 degrees: more than a full turn
    for (std::size_t i = 0; i < captured.size(); ++i) {
      const auto n = static_cast<double>(i);
      captured[i] = HtrFrame{
          {0, 0, 0},
          {static_cast<float>(c.x * n), static_cast<float>(c.y * n), static_cast<float>(c.z * n)}};
    }
    std::vector<MotionFrame> plain(captured.size());
    motionFramesFromCapture(captured.data(), static_cast<int>(captured.size()), c.order,
                            ROTATION_DEGREES, plain.data());
    if (c.plainJumps) {
      EXPECT_GT(largestJump(plain), PI) << c.what << ": the default conversion";
    }
    std::vector<MotionFrame> unwrapped = plain;
    unwrapMotionRotations(unwrapped.data(), static_cast<int>(unwrapped.size()));
    EXPECT_LE(largestJump(unwrapped), c.maxStep) << c.what;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const HMatrix a = hpbMatrix(plain[i].rotation);
      const HMatrix b = hpbMatrix(unwrapped[i].rotation);
      for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(a.m[r][k], b.m[r][k], 1e-6) << c.what << " frame " << i;
      }
    }
  }
}

// The shared captures, whose default conversion has heading, pitch or bank
// jumps of more than half a turn (the check's angle-flips note): unwrapped,
// none is left, and every key's rotation is the default conversion's.
TEST(UnwrapMotionRotations, SharedCapturesKeepTheirRotationsWithoutJumps) {
  const std::string dir = pellmora::testing::htrSamplesDir();
  int flipped = 0;
  int captures = 0;
  for (const char* name : {"/egnaro_skel_anim.htr", "/maya_export.htr", "/xbot_anim1.HTR"}) {
    auto area = std::make_unique<WorkArea>();
    if (!testing::fileExists(dir + name) || htrLoadFile(area.get(), (dir + name).c_str()) != 1)
      continue;
    ++captures;
    const int sections = htrScan(area.get());
    const int frames = area->frameCount;
    std::vector<HtrFrame> captured(static_cast<std::size_t>(frames));
    std::vector<MotionFrame> plain(captured.size());
    for (int u = 0; u < sections; ++u) {
      htrSegmentFrames(area.get(), u, frames, captured.data());
      motionFramesFromCapture(captured.data(), frames, area->rotationOrder, area->rotationUnits,
                              plain.data());
      std::vector<MotionFrame> unwrapped = plain;
      unwrapMotionRotations(unwrapped.data(), frames);
      if (largestJump(plain) > PI) ++flipped;
      ASSERT_LE(largestJump(unwrapped), PI) << name << " section " << u;
      for (int i = 0; i < frames; ++i) {
        const HMatrix a = hpbMatrix(plain[static_cast<std::size_t>(i)].rotation);
        const HMatrix b = hpbMatrix(unwrapped[static_cast<std::size_t>(i)].rotation);
        for (int r = 0; r < 3; ++r) {
          for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(a.m[r][k], b.m[r][k], 1e-6) << name << " section " << u << " key " << i;
        }
      }
    }
  }
  if (captures < 3) GTEST_SKIP() << "shared captures missing from " << dir;
  EXPECT_GT(flipped, 0);  // there was something to unwrap
}

}  // namespace
}  // namespace pellmora

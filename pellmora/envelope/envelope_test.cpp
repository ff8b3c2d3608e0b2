#include "pellmora/envelope/envelope.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace pellmora {
namespace {

struct KeyInit {
  float value;
  float time;
  int32_t shape = SHAPE_TCB;
  float tension = 0, continuity = 0, bias = 0;
  float p0 = 0, p1 = 0, p2 = 0, p3 = 0;
};

// Owns the keys of a test envelope; the list is linked once the keys are in
// place, so the vector never moves them afterwards.
struct TestEnvelope {
  std::vector<EnvelopeKey> keys;
  Envelope env{};

  TestEnvelope(const std::vector<KeyInit>& inits, int32_t pre = BEHAVIOR_CONSTANT,
               int32_t post = BEHAVIOR_CONSTANT) {
    for (const KeyInit& s : inits) {
      EnvelopeKey k{};
      k.value = s.value;
      k.time = s.time;
      k.shape = s.shape;
      k.tension = s.tension;
      k.continuity = s.continuity;
      k.bias = s.bias;
      k.param[0] = s.p0;
      k.param[1] = s.p1;
      k.param[2] = s.p2;
      k.param[3] = s.p3;
      keys.push_back(k);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      keys[i].prev = i > 0 ? &keys[i - 1] : nullptr;
      keys[i].next = i + 1 < keys.size() ? &keys[i + 1] : nullptr;
    }
    env.keys = keys.empty() ? nullptr : keys.data();
    env.keyCount = static_cast<int32_t>(keys.size());
    env.preBehavior = pre;
    env.postBehavior = post;
  }
  TestEnvelope(const TestEnvelope&) = delete;

  float at(float time) const {
    return evaluateEnvelope(&env, time);
  }
};

uint32_t bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

TEST(EvaluateEnvelope, EmptyAndSingleKey) {
  TestEnvelope none({}, BEHAVIOR_LINEAR, BEHAVIOR_LINEAR);
  EXPECT_EQ(bits(none.at(-3.0f)), bits(0.0f));
  EXPECT_EQ(bits(none.at(7.0f)), bits(0.0f));

  TestEnvelope one({{2.5f, 1.0f, SHAPE_BEZ2}}, BEHAVIOR_ZERO, BEHAVIOR_ZERO);
  for (float t : {-100.0f, 1.0f, 1e30f}) EXPECT_EQ(one.at(t), 2.5f) << t;

  // Null keys are an empty envelope whatever the count; a negative count is 0;
  // a count above the list length never walks past the list.
  TestEnvelope two({{1, 0}, {3, 1}});
  Envelope broken = two.env;
  broken.keys = nullptr;
  EXPECT_EQ(evaluateEnvelope(&broken, 0.5f), 0.0f);
  broken = two.env;
  broken.keyCount = -2;
  EXPECT_EQ(evaluateEnvelope(&broken, 0.5f), 0.0f);
  TestEnvelope lone({{4, 0}});
  lone.env.keyCount = 5;
  EXPECT_EQ(lone.at(9.0f), 4.0f);
  EXPECT_EQ(evaluateEnvelope(nullptr, 1.0f), 0.0f);
}

// Times inside the range, one row per shape, against exact values and
// against golden bit patterns worked out independently in float arithmetic.
TEST(EvaluateEnvelope, ShapesInsideTheRange) {
  TestEnvelope line({{0, 0}, {4, 2, SHAPE_LINE}});
  EXPECT_EQ(line.at(1.5f), 3.0f);

  TestEnvelope step({{7, 0}, {9, 2, SHAPE_STEP}});
  EXPECT_EQ(step.at(0.001f), 7.0f);
  EXPECT_EQ(step.at(1.999f), 7.0f);
  EXPECT_EQ(step.at(2.0f), 9.0f);  // a time at the later key gives that key

  TestEnvelope plainTcb({{0, 0}, {1, 1}});
  EXPECT_EQ(plainTcb.at(0.25f), 0.25f);

  // Unknown shapes, negative ones included, give the offset alone.
  for (int32_t shape : {6, -1}) {
    TestEnvelope odd({{5, 0}, {6, 1, shape}});
    EXPECT_EQ(bits(odd.at(0.5f)), bits(0.0f)) << shape;
    EXPECT_EQ(odd.at(1.0f), 6.0f) << shape;
  }

  TestEnvelope tcb({{0, 0, SHAPE_TCB, 0.5f, -0.25f, 0.3f},
                    {2, 1, SHAPE_TCB, 0.2f, 0.4f, -0.6f},
                    {1, 3, SHAPE_TCB, -0.3f, 0.1f, 0.7f},
                    {5, 4, SHAPE_TCB, 0.1f, 0.1f, 0.1f}});
  TestEnvelope herm({{0, 0, SHAPE_HERM, 0, 0, 0, 0.5f, 1.5f},
                     {2, 1, SHAPE_BEZI, 0, 0, 0, -1, 0.25f},
                     {1, 3, SHAPE_HERM, 0, 0, 0, 2, -0.5f}});
  TestEnvelope bez2({{0, 0, SHAPE_BEZ2, 0, 0, 0, 0, 0, 0.4f, 1},
                     {2, 1, SHAPE_BEZ2, 0, 0, 0, -0.3f, -0.5f, 0.25f, 0.5f},
                     {1, 3, SHAPE_BEZ2, 0, 0, 0, -0.5f, 0.75f, 0, 0}});
  TestEnvelope bez2AfterTcb({{0, 0}, {3, 2, SHAPE_BEZ2, 0, 0, 0, -0.5f, -1}});
  // Zero handle time offsets: the curve's time handles sit on the keys.
  TestEnvelope bez2ZeroHandles({{0, 0, SHAPE_BEZ2, 0, 0, 0, 0, 0, 0, 2}, {1, 1, SHAPE_BEZ2}});
  struct Golden {
    const TestEnvelope* env;
    float time;
    uint32_t expected;
  } golden[] = {
      {&tcb, 0.3f, 0x3f1716e3},
      {&tcb, 1.7f, 0x3fdf67f9},
      {&tcb, 2.2f, 0x3fb1758e},
      {&tcb, 3.9f, 0x4093145d},
      {&herm, 0.6f, 0x3fbe76c9},
      {&herm, 1.1f, 0x3fff6d3a},
      {&herm, 2.9f, 0x3f6ada76},
      {&bez2, 0.1f, 0x3e7a9232},
      {&bez2, 0.5f, 0x3f8ea7f8},
      {&bez2, 0.9f, 0x3fea9b9d},
      {&bez2, 1.5f, 0x40089b3c},
      {&bez2, 2.5f, 0x3fc6d1d1},
      {&bez2AfterTcb, 0.7f, 0x3f0cf170},
      {&bez2AfterTcb, 1.3f, 0x3fc8778a},
      {&bez2ZeroHandles, 0.25f, 0x3f91c06a},
      {&bez2ZeroHandles, 0.75f, 0x3f971b84},
  };
  for (const Golden& g : golden) {
    EXPECT_EQ(bits(g.env->at(g.time)), g.expected) << "time " << g.time;
  }
  // Every shape returns the key's own value at a key time.
  for (const TestEnvelope* e : {&tcb, &herm, &bez2}) {
    for (const EnvelopeKey& k : e->keys) EXPECT_EQ(e->at(k.time), k.value);
  }
}

// Times outside the range: each behaviour, as the value at a folded time
// plus an offset.
TEST(EvaluateEnvelope, Behaviors) {
  const std::vector<KeyInit> span = {{0, 0}, {10, 2}};
  struct Case {
    int32_t behavior;
    float time;
    float insideTime;  // the time whose value the result must equal
    float offset;
  } cases[] = {
      {BEHAVIOR_REPEAT, 5.0f, 1.0f, 0},         {BEHAVIOR_REPEAT, -1.5f, 0.5f, 0},
      {BEHAVIOR_OSCILLATE, 3.0f, 1.0f, 0},   // one length on: reflected
      {BEHAVIOR_OSCILLATE, 4.5f, 0.5f, 0},   // two lengths: not reflected
      {BEHAVIOR_OSCILLATE, -0.5f, 0.5f, 0},  // count -1: reflected
      {BEHAVIOR_OFFSET_REPEAT, 3.0f, 1.0f, 10}, {BEHAVIOR_OFFSET_REPEAT, -1.0f, 1.0f, -10},
      {BEHAVIOR_OFFSET_REPEAT, 6.0f, 0.0f, 30},  // lands on the first key
  };
  for (const Case& c : cases) {
    TestEnvelope e(span, c.behavior, c.behavior);
    EXPECT_EQ(bits(e.at(c.time)), bits(e.at(c.insideTime) + c.offset))
        << "behavior " << c.behavior << " time " << c.time;
  }

  TestEnvelope shifted({{0, 1}, {2, 3}}, BEHAVIOR_REPEAT, BEHAVIOR_REPEAT);
  EXPECT_EQ(bits(shifted.at(4.0f)), bits(shifted.at(2.0f)));
  EXPECT_EQ(bits(shifted.at(0.5f)), bits(shifted.at(2.5f)));

  TestEnvelope zero(span, BEHAVIOR_ZERO, BEHAVIOR_ZERO);
  EXPECT_EQ(zero.at(-1.0f), 0.0f);
  EXPECT_EQ(zero.at(3.0f), 0.0f);
  EXPECT_EQ(zero.at(2.0f), 10.0f);  // an end key's time is inside the range

  // Codes beyond 5 (and negative ones) hold the end values.
  for (int32_t code : {1, 6, 99, -4}) {
    TestEnvelope held(span, code, code);
    EXPECT_EQ(held.at(-7.0f), 0.0f) << code;
    EXPECT_EQ(held.at(1e30f), 10.0f) << code;
  }

  // Linear continuation along the end tangents of a straight TCB pair.
  TestEnvelope linear(span, BEHAVIOR_LINEAR, BEHAVIOR_LINEAR);
  EXPECT_EQ(linear.at(-1.0f), -5.0f);
  EXPECT_EQ(linear.at(3.0f), 15.0f);
  linear.keys[1].prev = nullptr;  // only `next` links: still no null read
  EXPECT_EQ(linear.at(3.0f), 15.0f);

  // A range of length 0 folds every time onto the first key.
  TestEnvelope flat({{4, 1}, {8, 1}}, BEHAVIOR_REPEAT, BEHAVIOR_REPEAT);
  EXPECT_EQ(flat.at(5.0f), 4.0f);
  EXPECT_EQ(flat.at(-5.0f), 4.0f);
}

TEST(EvaluateEnvelope, EqualKeyTimesAndFarTimes) {
  // Three keys with the middle two at one time: the curve jumps there.
  TestEnvelope jump(
      {{0, 0, SHAPE_LINE}, {1, 1, SHAPE_LINE}, {5, 1, SHAPE_LINE}, {7, 2, SHAPE_LINE}});
  EXPECT_EQ(jump.at(0.5f), 0.5f);
  EXPECT_EQ(jump.at(1.0f), 1.0f);
  EXPECT_EQ(jump.at(1.5f), 6.0f);

  // Folded times far from the range stay on the keys and end.
  for (int32_t behavior : {BEHAVIOR_REPEAT, BEHAVIOR_OSCILLATE, BEHAVIOR_OFFSET_REPEAT}) {
    TestEnvelope e({{0, 0, SHAPE_BEZ2, 0, 0, 0, 0, 0, 0.5f, 3}, {10, 2, SHAPE_BEZ2}}, behavior,
                   behavior);
    for (float t : {1e30f, -1e30f, 3.4e38f, std::numeric_limits<float>::infinity()}) {
      const float v = e.at(t);
      (void)v;  // the value itself is whatever the folding gives; it must end
    }
  }

  // A Bezier interval far from time 0, where float times are too coarse for
  // the search tolerance: the search ends on its last midpoint.
  TestEnvelope far({{0, 1e6f, SHAPE_BEZ2, 0, 0, 0, 0, 0, 0.25f, 1},
                    {1, 1e6f + 0.5f, SHAPE_BEZ2, 0, 0, 0, -0.25f, 0}});
  const float v = far.at(1e6f + 0.0625f);
  EXPECT_GE(v, 0.0f);
  EXPECT_LE(v, 1.5f);
}

TEST(EnvelopeSteps, WrapTimeCounts) {
  struct Case {
    float time, lo, hi, expected;
    int32_t count;
  } cases[] = {
      {5.0f, 0.0f, 2.0f, 1.0f, 2},  {-0.5f, 0.0f, 2.0f, 1.5f, -1}, {4.0f, 1.0f, 3.0f, 2.0f, 1},
      {0.5f, 1.0f, 3.0f, 2.5f, -1}, {1.0f, 1.0f, 3.0f, 1.0f, 0},   {3.0f, 1.0f, 3.0f, 1.0f, 1},
      {9.0f, 2.0f, 2.0f, 2.0f, 0},
  };
  for (const Case& c : cases) {
    int32_t n = 12345;
    EXPECT_EQ(wrapTime(c.time, c.lo, c.hi, &n), c.expected) << c.time;
    EXPECT_EQ(n, c.count) << c.time;
    EXPECT_EQ(wrapTime(c.time, c.lo, c.hi, nullptr), c.expected);
  }
  // Counts beyond the int32 range saturate instead of overflowing.
  int32_t n = 0;
  wrapTime(1e30f, 0.0f, 1.0f, &n);
  EXPECT_EQ(n, std::numeric_limits<int32_t>::max());
  wrapTime(-1e30f, 0.0f, 1.0f, &n);
  EXPECT_EQ(n, std::numeric_limits<int32_t>::min());
  wrapTime(std::nanf(""), 0.0f, 1.0f, &n);
  EXPECT_EQ(n, 0);
}

TEST(EnvelopeSteps, HermiteBasisAndBezier) {
  float h1, h2, h3, h4;
  hermiteBasis(0.25f, &h1, &h2, &h3, &h4);
  EXPECT_EQ(h1, 0.84375f);
  EXPECT_EQ(h2, 0.15625f);
  EXPECT_EQ(h3, 0.140625f);
  EXPECT_EQ(h4, -0.046875f);

  EXPECT_EQ(cubicBezier(0, 1, 2, 3, 0.5f), 1.5f);
  EXPECT_EQ(cubicBezier(1, 1, 1, 1, 0.3f), 1.0f);

  float lo = 0.0f, hi = 1.0f;
  const float u = bezierParameterAt(0, 1, 2, 3, 0.75f, &lo, &hi);
  EXPECT_EQ(u, 0.25f);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.5f);
  EXPECT_EQ(bezierParameterAt(0, 1, 2, 3, 1.0f, nullptr, &hi), 0.0f);

  // Unreachable or non-finite targets still end.
  lo = 0.0f;
  hi = 1.0f;
  EXPECT_EQ(bezierParameterAt(0, 1, 2, 3, 50.0f, &lo, &hi), 1.0f);
  lo = std::nanf("");
  hi = 1.0f;
  EXPECT_TRUE(std::isnan(bezierParameterAt(0, 1, 2, 3, 0.5f, &lo, &hi)));
  lo = -std::numeric_limits<float>::infinity();
  hi = std::numeric_limits<float>::infinity();
  bezierParameterAt(0, 1, 2, 3, 0.5f, &lo, &hi);
}

TEST(EnvelopeSteps, Tangents) {
  // BEZ2 handles: the value offset times the interval length, over the time
  // offset unless it is at most the handle epsilon.
  TestEnvelope e({{0, 0, SHAPE_BEZ2, 0, 0, 0, 0, 3, 0, 2}, {1, 4, SHAPE_BEZ2, 0, 0, 0, 2, 0.5f}});
  const EnvelopeKey* k0 = &e.keys[0];
  const EnvelopeKey* k1 = &e.keys[1];
  EXPECT_EQ(outTangent(k0, k1), 2.0f * 4.0f * 100000.0f);
  EXPECT_EQ(inTangent(k0, k1), 0.5f * 4.0f / 2.0f);
  e.keys[0].param[2] = HANDLE_EPSILON;  // equal is not above
  EXPECT_EQ(outTangent(k0, k1), 2.0f * 4.0f * 100000.0f);
  e.keys[0].param[2] = -0.5f;
  EXPECT_EQ(outTangent(k0, k1), -16.0f);
  e.keys[0].param[2] = std::nanf("");
  EXPECT_EQ(outTangent(k0, k1), 2.0f * 4.0f * 100000.0f);

  // TCB, HERM and LINE at the list ends, and the interval share with
  // neighbours.
  TestEnvelope three({{0, 0, SHAPE_LINE, 0, 0, 0, 5, 7},
                      {2, 1, SHAPE_HERM, 0, 0, 0, 5, 7},
                      {8, 4, SHAPE_TCB, 0.5f}});
  const EnvelopeKey* a = &three.keys[0];
  const EnvelopeKey* b = &three.keys[1];
  const EnvelopeKey* c = &three.keys[2];
  EXPECT_EQ(outTangent(a, b), 2.0f);          // first LINE key: d
  EXPECT_EQ(outTangent(b, c), 7.0f * 0.75f);  // HERM: param[1] times 3/4
  EXPECT_EQ(inTangent(a, b), 5.0f * 0.25f);   // HERM: param[0] times 1/4
  EXPECT_EQ(inTangent(b, c), 0.5f * 6.0f);    // last TCB key: a * d
  EXPECT_EQ(outTangent(nullptr, b), 0.0f);
  EXPECT_EQ(inTangent(b, nullptr), 0.0f);
  three.keys[1].shape = SHAPE_STEP;
  EXPECT_EQ(outTangent(b, c), 0.0f);
  EXPECT_EQ(inTangent(a, b), 0.0f);
}

}  // namespace
}  // namespace pellmora

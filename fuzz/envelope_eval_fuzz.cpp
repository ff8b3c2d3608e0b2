// Fuzz target: evaluateEnvelope and its steps over envelopes built from the
// input: any float (NaN, infinities, subnormals) for values, times and
// parameters, equal times, every shape and behaviour code and codes beyond
// them, keys in time order or as they come.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "fuzz/envelope_checks.h"
#include "fuzz/fuzz_support.h"
#include "pellmora/envelope/envelope.h"
#include "pellmora/envelope/envelope_text.h"

namespace {

using namespace pellmora;
using namespace pellmora::fuzz;

float pickFloat(FuzzedDataProvider* in) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  static const float SPECIAL[] = {0.0f,
                                  -0.0f,
                                  1.0f,
                                  -1.0f,
                                  0.5f,
                                  inf,
                                  -inf,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::max(),
                                  -std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::min(),
                                  HANDLE_EPSILON,
                                  -HANDLE_EPSILON,
                                  BEZIER_TIME_TOLERANCE,
                                  1e30f,
                                  16777216.0f};
  switch (in->ConsumeIntegralInRange<int>(0, 3)) {
    case 0:  // small whole numbers: equal times and tidy curves
      return static_cast<float>(in->ConsumeIntegralInRange<int>(-4, 8));
    case 1: return SPECIAL[in->ConsumeIntegralInRange<size_t>(0, std::size(SPECIAL) - 1)];
    case 2: return static_cast<float>(in->ConsumeIntegralInRange<int>(-4000, 4000)) / 64.0f;
    default: return std::bit_cast<float>(in->ConsumeIntegral<uint32_t>());
  }
}

int32_t pickCode(FuzzedDataProvider* in) {
  return in->ConsumeIntegralInRange<int>(0, 7) != 0 ? in->ConsumeIntegralInRange<int32_t>(-1, 6)
                                                    : in->ConsumeIntegral<int32_t>();
}

// A time equal to a key's gives the value with the zero offset added; the
// behaviours outside the range give a key's value as it is.
bool sameResult(float got, float keyValue, bool offsetAdded = true) {
  const float expected = offsetAdded ? keyValue + 0.0f : keyValue;
  if (std::isnan(expected)) return std::isnan(got);
  return std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(expected);
}

void checkKeyTimes(const Envelope* env, bool ordered) {
  if (!ordered) return;
  const EnvelopeKey* first = env->keys;
  if (!first) return;
  if (!first->next) {
    for (float t : {first->time, first->time + 1.0f, -first->time}) {
      check(sameResult(evaluateEnvelope(env, t), first->value, false), "one key gives its value");
    }
    return;
  }
  for (const EnvelopeKey* k = first; k; k = k->next) {
    const bool alone =
        (!k->prev || k->prev->time != k->time) && (!k->next || k->next->time != k->time);
    if (alone && std::isfinite(k->time)) {
      check(sameResult(evaluateEnvelope(env, k->time), k->value), "a key's time gives its value");
    }
  }
  const EnvelopeKey* last = first;
  while (last->next) last = last->next;
  const float before = first->time - 1e30f;
  // BEHAVIOR_CONSTANT, and every code beyond the six, holds the end values.
  const auto holds = [](int32_t code) { return code == BEHAVIOR_CONSTANT || code < 0 || code > 5; };
  if (holds(env->preBehavior) && before < first->time) {
    check(sameResult(evaluateEnvelope(env, before), first->value, false), "constant before");
  }
  const float after = last->time + 1e30f;
  if (holds(env->postBehavior) && after > last->time) {
    check(sameResult(evaluateEnvelope(env, after), last->value, false), "constant after");
  }
}

// The steps on their own, with arguments no envelope would give them.
void probeSteps(FuzzedDataProvider* in, const Envelope* env) {
  volatile float sink = 0.0f;
  int32_t count = 0;
  const float lo = pickFloat(in);
  const float hi = pickFloat(in);
  const float w = wrapTime(pickFloat(in), lo, hi, in->ConsumeBool() ? &count : nullptr);
  if (std::isfinite(lo) && std::isfinite(hi) && lo == hi) check(w == lo, "empty range gives lo");
  float b0 = pickFloat(in);
  float b1 = pickFloat(in);
  sink = sink + bezierParameterAt(pickFloat(in), pickFloat(in), pickFloat(in), pickFloat(in),
                                  pickFloat(in), &b0, &b1);
  sink = sink + bezierParameterAt(0.0f, 1.0f, 2.0f, 3.0f, 1.5f, nullptr, &b1);
  sink =
      sink + cubicBezier(pickFloat(in), pickFloat(in), pickFloat(in), pickFloat(in), pickFloat(in));
  float h[4];
  hermiteBasis(pickFloat(in), &h[0], &h[1], &h[2], &h[3]);
  hermiteBasis(0.5f, nullptr, nullptr, nullptr, nullptr);
  for (const EnvelopeKey* k = env->keys; k; k = k->next) {
    sink = sink + outTangent(k, k->next) + inTangent(k->prev, k) + outTangent(k, nullptr) +
           inTangent(nullptr, k);
    if (k->next) sink = sink + bezierSpanValue(k, k->next, pickFloat(in));
  }
  sink = sink + evaluateEnvelope(nullptr, 0.0f) + bezierSpanValue(nullptr, env->keys, 0.0f);
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int keyCount = in.ConsumeIntegralInRange<int>(0, 24);
  const bool ordered = in.ConsumeBool();
  std::vector<EnvelopeKey> keys(static_cast<size_t>(keyCount));
  for (EnvelopeKey& k : keys) {
    k = EnvelopeKey{};
    k.value = pickFloat(&in);
    k.time = pickFloat(&in);
    k.shape = pickCode(&in);
    k.tension = pickFloat(&in);
    k.continuity = pickFloat(&in);
    k.bias = pickFloat(&in);
    for (float& p : k.param) p = pickFloat(&in);
  }
  if (ordered) {
    for (EnvelopeKey& k : keys) {
      if (std::isnan(k.time)) k.time = 0.0f;
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const EnvelopeKey& a, const EnvelopeKey& b) { return a.time < b.time; });
  }

  // Every key a heap block of its own, so that a step past the list is seen.
  Envelope* env = static_cast<Envelope*>(std::calloc(1, sizeof(Envelope)));
  EnvelopeKey* last = nullptr;
  for (const EnvelopeKey& k : keys) {
    auto* key = static_cast<EnvelopeKey*>(std::calloc(1, sizeof(EnvelopeKey)));
    *key = k;
    key->prev = last;
    key->next = nullptr;
    (last ? last->next : env->keys) = key;
    last = key;
  }
  // Now and then a count that does not match the list: the evaluation must
  // still stay within the list.
  const bool countMatches = in.ConsumeIntegralInRange<int>(0, 7) != 0;
  env->keyCount = countMatches ? keyCount : in.ConsumeIntegral<int32_t>();
  env->preBehavior = pickCode(&in);
  env->postBehavior = pickCode(&in);

  if (countMatches) checkKeyList(env);
  probeEnvelope(env);
  if (countMatches) checkKeyTimes(env, ordered);
  for (int i = 0; i < 8 && in.remaining_bytes() > 0; ++i) {
    volatile float v = evaluateEnvelope(env, pickFloat(&in));
    (void)v;
  }
  probeSteps(&in, env);
  freeEnvelope(env);
  return 0;
}

#pragma once

// Checks the fuzz targets run over every envelope a reader gives back.

#include <cmath>
#include <cstdint>
#include <limits>

#include "fuzz/fuzz_support.h"
#include "pellmora/envelope/envelope.h"

namespace pellmora::fuzz {

// The list holds exactly keyCount keys, linked both ways.
inline void checkKeyList(const Envelope* env) {
  check(env->keyCount >= 0, "key count not negative");
  int64_t n = 0;
  const EnvelopeKey* prev = nullptr;
  for (const EnvelopeKey* k = env->keys; k; k = k->next) {
    check(k->prev == prev, "prev links the key before");
    prev = k;
    ++n;
    check(n <= env->keyCount, "list no longer than keyCount");
  }
  check(n == env->keyCount, "list as long as keyCount");
}

// Evaluates the envelope at its keys, between them, outside the range and at
// the awkward floats. The values are not checked: the sanitizers and the
// time limit watch the evaluation itself.
inline void probeEnvelope(const Envelope* env) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float fixed[] = {0.0f,
                         -0.0f,
                         1.0f,
                         -1.0f,
                         1e30f,
                         -1e30f,
                         3.4e38f,
                         -3.4e38f,
                         inf,
                         -inf,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::denorm_min()};
  volatile float sink = 0.0f;
  for (float t : fixed) sink = sink + evaluateEnvelope(env, t);
  const EnvelopeKey* first = env->keys;
  if (!first) return;
  const EnvelopeKey* last = first;
  int steps = 0;
  for (const EnvelopeKey* k = first; k && steps < 256; k = k->next, ++steps) {
    sink = sink + evaluateEnvelope(env, k->time);
    if (k->next) {
      sink = sink + evaluateEnvelope(env, k->time + (k->next->time - k->time) * 0.37f);
    }
    last = k;
  }
  const float span = last->time - first->time;
  const float outside[] = {first->time - span * 0.5f, first->time - span * 3.25f,
                           last->time + span * 0.5f,  last->time + span * 2.75f,
                           first->time - 1.0f,        last->time + 1.0f};
  for (float t : outside) sink = sink + evaluateEnvelope(env, t);
  (void)sink;
}

}  // namespace pellmora::fuzz

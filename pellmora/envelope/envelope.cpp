#include "pellmora/envelope/envelope.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "pellmora/geom/narrow.h"

namespace pellmora {
namespace {

// The BEZ2 handle rule: the value offset times the interval length, divided
// by the time offset unless that offset is too small to divide by.
float handleTangent(float valueOffset, float span, float timeOffset) {
  const float scaled = valueOffset * span;
  if (std::fabs(static_cast<double>(timeOffset)) > static_cast<double>(HANDLE_EPSILON)) {
    return scaled / timeOffset;
  }
  return scaled * HANDLE_EPSILON_FACTOR;
}

// Applies a behaviour to a time outside the key range: stores the result and
// returns true for the behaviours that give it directly; the folding ones
// change the time and offset instead and return false. `ahead` is the key
// before `last`.
bool applyBehavior(int32_t behavior, bool before, const EnvelopeKey* first,
                   const EnvelopeKey* ahead, const EnvelopeKey* last, float* time, float* offset,
                   float* result) {
  switch (behavior) {
    case BEHAVIOR_ZERO: *result = 0.0f; return true;
    case BEHAVIOR_REPEAT: *time = wrapTime(*time, first->time, last->time, nullptr); return false;
    case BEHAVIOR_OSCILLATE: {
      int32_t n = 0;
      *time = wrapTime(*time, first->time, last->time, &n);
      if (n % 2 != 0) *time = first->time + last->time - *time;
      return false;
    }
    case BEHAVIOR_OFFSET_REPEAT: {
      int32_t n = 0;
      *time = wrapTime(*time, first->time, last->time, &n);
      *offset = static_cast<float>(n) * (last->value - first->value);
      return false;
    }
    case BEHAVIOR_LINEAR:
      if (before) {
        const EnvelopeKey* second = first->next;
        const float slope = outTangent(first, second) / (second->time - first->time);
        *result = slope * (*time - first->time) + first->value;
      } else {
        const float slope = inTangent(ahead, last) / (last->time - ahead->time);
        *result = slope * (*time - last->time) + last->value;
      }
      return true;
    default:  // BEHAVIOR_CONSTANT and every unknown code
      *result = before ? first->value : last->value;
      return true;
  }
}

}  // namespace

float wrapTime(float time, float lo, float hi, int32_t* count) {
  const float r = hi - lo;
  if (r == 0.0f) {
    if (count) *count = 0;
    return lo;
  }
  const double k =
      std::floor((static_cast<double>(time) - static_cast<double>(lo)) / static_cast<double>(r));
  const float w = time - r * narrowToFloat(k);
  if (count) *count = truncateToInt32(k);
  return w;
}

void hermiteBasis(float u, float* h1, float* h2, float* h3, float* h4) {
  const float u2 = u * u;
  const float u3 = u * u2;
  const float b2 = 3.0f * u2 - u3 - u3;
  const float b1 = 1.0f - b2;
  const float b4 = u3 - u2;
  const float b3 = b4 - u2 + u;
  if (h1) *h1 = b1;
  if (h2) *h2 = b2;
  if (h3) *h3 = b3;
  if (h4) *h4 = b4;
}

float outTangent(const EnvelopeKey* key, const EnvelopeKey* nextKey) {
  if (!key || !nextKey) return 0.0f;
  const EnvelopeKey* p = key->prev;
  const float d = nextKey->value - key->value;
  const float s = p ? (nextKey->time - key->time) / (nextKey->time - p->time) : 0.0f;
  switch (key->shape) {
    case SHAPE_TCB: {
      const float a = (1.0f - key->tension) * (1.0f + key->continuity) * (1.0f + key->bias);
      const float b = (1.0f - key->tension) * (1.0f - key->continuity) * (1.0f - key->bias);
      return p ? s * (a * (key->value - p->value) + b * d) : b * d;
    }
    case SHAPE_HERM:
    case SHAPE_BEZI: return p ? key->param[1] * s : key->param[1];
    case SHAPE_LINE: return p ? s * ((key->value - p->value) + d) : d;
    case SHAPE_BEZ2: return handleTangent(key->param[3], nextKey->time - key->time, key->param[2]);
    default: return 0.0f;
  }
}

float inTangent(const EnvelopeKey* prevKey, const EnvelopeKey* key) {
  if (!prevKey || !key) return 0.0f;
  const EnvelopeKey* n = key->next;
  const float d = key->value - prevKey->value;
  const float s = n ? (key->time - prevKey->time) / (n->time - prevKey->time) : 0.0f;
  switch (key->shape) {
    case SHAPE_TCB: {
      const float a = (1.0f - key->tension) * (1.0f - key->continuity) * (1.0f + key->bias);
      const float b = (1.0f - key->tension) * (1.0f + key->continuity) * (1.0f - key->bias);
      return n ? s * (b * (n->value - key->value) + a * d) : a * d;
    }
    case SHAPE_HERM:
    case SHAPE_BEZI: return n ? key->param[0] * s : key->param[0];
    case SHAPE_LINE: return n ? s * ((n->value - key->value) + d) : d;
    case SHAPE_BEZ2: return handleTangent(key->param[1], key->time - prevKey->time, key->param[0]);
    default: return 0.0f;
  }
}

float cubicBezier(float a0, float a1, float a2, float a3, float u) {
  const float c = 3.0f * (a1 - a0);
  const float b = 3.0f * (a2 - a1) - c;
  const float a = a3 - a0 - c - b;
  const float u2 = u * u;
  const float u3 = u2 * u;
  return a * u3 + b * u2 + c * u + a0;
}

float bezierParameterAt(float x0, float x1, float x2, float x3, float time, float* lo, float* hi) {
  if (!lo || !hi) return 0.0f;
  // Halving ends once the midpoint repeats (compared bit for bit, so a NaN
  // bound ends it too); the step limit only guards bounds that are not finite.
  constexpr int STEP_LIMIT = 4096;
  float mid = 0.0f;
  for (int step = 0; step < STEP_LIMIT; ++step) {
    const float previous = mid;
    mid = *lo + (*hi - *lo) * 0.5f;
    if (step > 0 && std::bit_cast<uint32_t>(mid) == std::bit_cast<uint32_t>(previous)) {
      return mid;
    }
    const float x = cubicBezier(x0, x1, x2, x3, mid);
    const float error = time - x;
    if (std::fabs(static_cast<double>(error)) <= static_cast<double>(BEZIER_TIME_TOLERANCE)) {
      return mid;
    }
    if (x > time) {
      *hi = mid;
    } else {
      *lo = mid;
    }
  }
  return mid;
}

float bezierSpanValue(const EnvelopeKey* key0, const EnvelopeKey* key1, float time) {
  if (!key0 || !key1) return 0.0f;
  const bool handled = key0->shape == SHAPE_BEZ2;
  const float x0 = key0->time;
  const float x1 =
      handled ? key0->time + key0->param[2] : key0->time + (key1->time - key0->time) / 3.0f;
  const float x2 = key1->time + key1->param[0];
  const float x3 = key1->time;
  float lo = 0.0f;
  float hi = 1.0f;
  const float u = bezierParameterAt(x0, x1, x2, x3, time, &lo, &hi);
  const float y0 = key0->value;
  const float y1 = handled ? key0->value + key0->param[3] : key0->value + key0->param[1] / 3.0f;
  const float y2 = key1->value + key1->param[1];
  const float y3 = key1->value;
  return cubicBezier(y0, y1, y2, y3, u);
}

float evaluateEnvelope(const Envelope* env, float time) {
  if (!env || !env->keys || env->keyCount <= 0) return 0.0f;
  const EnvelopeKey* first = env->keys;
  // A list of one key is a single-key envelope whatever the count says.
  if (env->keyCount == 1 || !first->next) return first->value;

  // The key ahead of the last comes from the same walk, so the LINEAR
  // continuation needs no `prev` link.
  const EnvelopeKey* ahead = first;
  const EnvelopeKey* last = first->next;
  while (last->next) {
    ahead = last;
    last = last->next;
  }

  float offset = 0.0f;
  float result = 0.0f;
  if (time < first->time) {
    if (applyBehavior(env->preBehavior, true, first, ahead, last, &time, &offset, &result)) {
      return result;
    }
  } else if (time > last->time) {
    if (applyBehavior(env->postBehavior, false, first, ahead, last, &time, &offset, &result)) {
      return result;
    }
  }

  // The search stops at the last interval whatever the time, so a folded
  // time that rounding left just outside the range still finds keys.
  const EnvelopeKey* k0 = first;
  while (k0->next->next && time > k0->next->time) k0 = k0->next;
  const EnvelopeKey* k1 = k0->next;

  if (time == k0->time) return k0->value + offset;
  if (time == k1->time) return k1->value + offset;

  const float u = (time - k0->time) / (k1->time - k0->time);
  switch (k1->shape) {
    case SHAPE_TCB:
    case SHAPE_HERM:
    case SHAPE_BEZI: {
      const float out = outTangent(k0, k1);
      const float in = inTangent(k0, k1);
      float h1, h2, h3, h4;
      hermiteBasis(u, &h1, &h2, &h3, &h4);
      return h1 * k0->value + h2 * k1->value + h3 * out + h4 * in + offset;
    }
    case SHAPE_LINE: return k0->value + u * (k1->value - k0->value) + offset;
    case SHAPE_STEP: return k0->value + offset;
    case SHAPE_BEZ2: return bezierSpanValue(k0, k1, time) + offset;
    default: return offset;
  }
}

void freeEnvelope(Envelope* env) {
  if (!env) return;
  EnvelopeKey* key = env->keys;
  while (key) {
    EnvelopeKey* next = key->next;
    std::free(key);
    key = next;
  }
  std::free(env);
}

}  // namespace pellmora

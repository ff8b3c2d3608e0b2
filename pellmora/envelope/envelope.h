#pragma once

#include <cstdint>
#include <memory>

namespace pellmora {

// One key of an envelope. Keys form a doubly linked list in time order.
// `shape` governs the interval that ENDS at this key and also picks the rule
// for this key's tangents on both sides.
struct EnvelopeKey {
  EnvelopeKey* next;  // following key; null at the last key
  EnvelopeKey* prev;  // preceding key; null at the first key
  float value;
  float time;
  int32_t shape;
  float tension;  // Kochanek-Bartels parameters, used by SHAPE_TCB
  float continuity;
  float bias;
  float param[4];  // shape parameters; see the SHAPE_ constants
};

// A keyed one-dimensional curve. `keyCount` is the number of keys in the list
// that starts at `keys`; the behaviours say what happens outside the key range.
struct Envelope {
  EnvelopeKey* keys;
  int32_t keyCount;
  int32_t preBehavior;
  int32_t postBehavior;
};

// Interval shapes. A tangent here is the value change across one interval,
// not a slope per unit of time.
inline constexpr int32_t SHAPE_TCB = 0;   // Hermite, Kochanek-Bartels tangents
inline constexpr int32_t SHAPE_HERM = 1;  // Hermite; param[0] in, param[1] out tangent
inline constexpr int32_t SHAPE_BEZI = 2;  // evaluated as SHAPE_HERM
inline constexpr int32_t SHAPE_LINE = 3;  // straight line
inline constexpr int32_t SHAPE_STEP = 4;  // holds the earlier key's value
// Bezier in time and value; param[0], param[1]: incoming handle time and value
// offsets; param[2], param[3]: outgoing handle time and value offsets.
inline constexpr int32_t SHAPE_BEZ2 = 5;

// Behaviours outside the key range. Codes other than these act as
// BEHAVIOR_CONSTANT.
inline constexpr int32_t BEHAVIOR_ZERO = 0;
inline constexpr int32_t BEHAVIOR_CONSTANT = 1;
inline constexpr int32_t BEHAVIOR_REPEAT = 2;
inline constexpr int32_t BEHAVIOR_OSCILLATE = 3;
inline constexpr int32_t BEHAVIOR_OFFSET_REPEAT = 4;
inline constexpr int32_t BEHAVIOR_LINEAR = 5;

// Accepted time error of the Bezier parameter search; a float constant that
// is compared in double precision.
inline constexpr float BEZIER_TIME_TOLERANCE = 1e-4f;
// A SHAPE_BEZ2 tangent divides by a handle time offset only when its absolute
// value (in double) exceeds this; otherwise it multiplies by the factor.
inline constexpr float HANDLE_EPSILON = 1e-5f;
inline constexpr float HANDLE_EPSILON_FACTOR = 100000.0f;

// Releases every key, following `next` from `keys`, then `env` itself.
// Null does nothing. Envelopes that the readers return are released so.
void freeEnvelope(Envelope* env);

// Ownership of a reader's envelope for callers that want it released on
// every path: std::unique_ptr<Envelope, EnvelopeDeleter>.
struct EnvelopeDeleter {
  void operator()(Envelope* env) const {
    freeEnvelope(env);
  }
};
using EnvelopePtr = std::unique_ptr<Envelope, EnvelopeDeleter>;

// Returns the value of `env` at `time`. A null `keys` or a keyCount below 1
// gives 0; one key gives its value at every time. Reads the envelope only.
float evaluateEnvelope(const Envelope* env, float time);

// Returns `time` folded into [lo, hi) and, when `count` is not null, stores
// the number of whole range lengths from the range to the time (negative
// before it, saturated to the int32 range). An empty range gives lo, count 0.
float wrapTime(float time, float lo, float hi, int32_t* count);

// Stores the cubic Hermite basis at `u`: h1, h2 weigh the two key values,
// h3 the earlier key's outgoing tangent, h4 the later key's incoming tangent.
void hermiteBasis(float u, float* h1, float* h2, float* h3, float* h4);

// Returns the tangent leaving `key` over the interval to `nextKey`, by the
// shape of `key`; 0 when either is null.
float outTangent(const EnvelopeKey* key, const EnvelopeKey* nextKey);

// Returns the tangent arriving at `key` over the interval from `prevKey`, by
// the shape of `key`; 0 when either is null.
float inTangent(const EnvelopeKey* prevKey, const EnvelopeKey* key);

// Returns the value at `time` of the SHAPE_BEZ2 interval from `key0` to
// `key1`; 0 when either is null.
float bezierSpanValue(const EnvelopeKey* key0, const EnvelopeKey* key1, float time);

// Returns the one-dimensional cubic Bezier with control values a0..a3 at `u`.
float cubicBezier(float a0, float a1, float a2, float a3, float u);

// Halves [*lo, *hi] until the Bezier time of control times x0..x3 at the
// midpoint lies within BEZIER_TIME_TOLERANCE of `time`, or until the midpoint
// no longer changes; returns that midpoint and leaves the narrowed bounds.
// Null bounds give 0.
float bezierParameterAt(float x0, float x1, float x2, float x3, float time, float* lo, float* hi);

}  // namespace pellmora

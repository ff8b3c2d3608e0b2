#include "pellmora/geom/random.h"

#include <cstdint>
#include <limits>

namespace pellmora {
namespace {

constexpr int N = MT_STATE_WORDS;
constexpr int SHIFT = 397;        // M: the word mixed into each twisted one
constexpr int SPLIT = N - SHIFT;  // 227
constexpr std::uint32_t UPPER_MASK = 0x80000000u;
constexpr std::uint32_t LOWER_MASK = 0x7FFFFFFFu;
constexpr std::uint32_t TWIST[2] = {0u, 0x9908B0DFu};
constexpr int NEVER_SEEDED = N + 1;

// The module's one generator. mtIndex is the next word to hand out; N means the
// block is used up, NEVER_SEEDED that no seed was ever set.
std::uint32_t mtState[N] = {};
int mtIndex = NEVER_SEEDED;

std::uint32_t twisted(std::uint32_t word, std::uint32_t next, std::uint32_t mixed) {
  const std::uint32_t y = (word & UPPER_MASK) | (next & LOWER_MASK);
  return mixed ^ (y >> 1) ^ TWIST[y & 1u];
}

void regenerate() {
  if (mtIndex == NEVER_SEEDED) {
    mtSeed(MT_DEFAULT_SEED);
  }
  for (int k = 0; k < SPLIT; ++k) {
    mtState[k] = twisted(mtState[k], mtState[k + 1], mtState[k + SHIFT]);
  }
  for (int k = SPLIT; k < N - 1; ++k) {
    mtState[k] = twisted(mtState[k], mtState[k + 1], mtState[k - SPLIT]);
  }
  mtState[N - 1] = twisted(mtState[N - 1], mtState[0], mtState[SHIFT - 1]);
  mtIndex = 0;
}

constexpr float TWO_TO_MINUS_32 = 0x1p-32f;
static_assert(TWO_TO_MINUS_32 == 2.3283064e-10f);

}  // namespace

void mtSeed(std::uint32_t seed) {
  std::uint32_t s = seed;  // unsigned: the steps wrap modulo 2^32
  for (std::uint32_t& word : mtState) {
    std::uint32_t w = s & 0xFFFF0000u;
    s = 69069u * s + 1u;
    w |= (s & 0xFFFF0000u) >> 16;
    s = 69069u * s + 1u;
    word = w;
  }
  mtIndex = N;
}

void mtSetState(const std::uint32_t words[MT_STATE_WORDS]) {
  for (int i = 0; i < N; ++i) {
    mtState[i] = words[i];
  }
  mtIndex = N;
}

std::uint32_t mtNext() {
  if (mtIndex >= N) {
    regenerate();
  }
  std::uint32_t y = mtState[mtIndex];
  ++mtIndex;
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

float mtUnitFloat() {
  // The conversion rounds to nearest; the product with 2^-32 is exact.
  return static_cast<float>(mtNext()) * TWO_TO_MINUS_32;
}

float randUnit() {
  return mtUnitFloat();
}

float randRange(float lo, float hi) {
  const float d = hi - lo;
  const float u = randUnit();
  return lo + d * u;
}

int randInt(int lo, int hi) {
  // hi + 1 in 64 bits, so hi = INT_MAX does not overflow.
  const float top = static_cast<float>(static_cast<std::int64_t>(hi) + 1);
  float v = randRange(static_cast<float>(lo), top);
  if (v < static_cast<float>(lo)) {
    v = static_cast<float>(lo);
  } else if (v > static_cast<float>(hi)) {
    v = static_cast<float>(hi);
  }
  // Large bounds round in single precision, so v may still lie beyond the int
  // range or the result beyond [lo, hi]; both are held to the bounds.
  if (v >= 2147483648.0f) {
    return hi;
  }
  const int result = static_cast<int>(v);  // v >= float(lo) >= -2^31 here
  if (lo <= hi) {
    if (result > hi) {
      return hi;
    }
    if (result < lo) {
      return lo;
    }
  }
  return result;
}

void randVec3Unit(Vec3* out) {
  out->x = randUnit();
  out->y = randUnit();
  out->z = randUnit();
}

void randVec3Range(Vec3* out, float lo, float hi) {
  out->x = randRange(lo, hi);
  out->y = randRange(lo, hi);
  out->z = randRange(lo, hi);
}

void randVec3Full(Vec3* out) {
  randVec3Range(out, 0.0f, std::numeric_limits<float>::max());
}

void randVec3Between(Vec3* out, const Vec3* lo, const Vec3* hi) {
  out->x = randRange(lo->x, hi->x);
  out->y = randRange(lo->y, hi->y);
  out->z = randRange(lo->z, hi->z);
}

void randVec3Box(Vec3* out, const Vec3* hi) {
  static constexpr Vec3 ZERO{0.0f, 0.0f, 0.0f};
  randVec3Between(out, &ZERO, hi);
}

}  // namespace pellmora

#pragma once

#include <cstdint>

#include "pellmora/geom/vec3.h"

namespace pellmora {

// A reproducible pseudo-random source: MT19937 (624-word state) with the seeding
// of its 1998 reference, where every state word takes the top halves of two
// steps of x -> 69069 x + 1. The same seed always gives the same sequence.
//
// There is ONE generator for the whole module, kept in module-global state and
// not locked: every caller shares its sequence, and draws must not run on two
// threads at once. The first draw without a seeding call seeds with
// MT_DEFAULT_SEED. Each scalar draw consumes one output, each vector draw three
// (x, then y, then z).

inline constexpr std::uint32_t MT_DEFAULT_SEED = 4357;
inline constexpr int MT_STATE_WORDS = 624;

// Reseeds the state; the next draw regenerates the block from it.
void mtSeed(std::uint32_t seed);

// Copies MT_STATE_WORDS words into the state; the next draw regenerates the
// block from them. An all-zero state is taken as it is and yields only zeros.
void mtSetState(const std::uint32_t words[MT_STATE_WORDS]);

// Returns the next 32-bit output.
std::uint32_t mtNext();

// Returns the next output times 2^-32 in single precision, in [0, 1]: the 128
// largest outputs round to exactly 1.0.
float mtUnitFloat();

// Returns a unit draw, the value of mtUnitFloat.
float randUnit();

// Returns lo + (hi - lo) * u for a unit draw u, in single precision; hi below lo
// gives values between hi and lo.
float randRange(float lo, float hi);

// Returns an int in [lo, hi] from one unit draw scaled to [lo, hi + 1] and
// truncated toward zero (so for negative ranges lo is rare). Every int hi works.
int randInt(int lo, int hi);

// Writes three unit draws to out.
void randVec3Unit(Vec3* out);

// Writes three draws in [0, largest finite float] to out.
void randVec3Full(Vec3* out);

// Writes three draws of randRange(lo, hi) to out.
void randVec3Range(Vec3* out, float lo, float hi);

// Writes draws in [0, hi.c] per component to out.
void randVec3Box(Vec3* out, const Vec3* hi);

// Writes draws in [lo.c, hi.c] per component to out.
void randVec3Between(Vec3* out, const Vec3* lo, const Vec3* hi);

}  // namespace pellmora

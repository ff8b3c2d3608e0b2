/*
 * Builds rotation blocks from heading, pitch and bank and takes such angles, a translation or a
 * diagonal back out of a matrix. Both setters multiply the same three float factors and differ
 * only in the order; mat3ToHpb inverts the bank, pitch, heading order of mat4SetHpbRotation, not
 * the reverse one. Angles are worked out in double but pass through float on the way in and out.
 */
#include "pellmora/rotation/decompose.h"

#include <cmath>

namespace pellmora {
namespace {

struct HpbFactors {
  Mat3 heading, pitch, bank;
};

// The cosine is taken in double and rounded once to float, so the factors hold rounded double
// results.
float narrowCos(double a) {
  return static_cast<float>(std::cos(a));
}
float narrowSin(double a) {
  return static_cast<float>(std::sin(a));
}

// The three elementary rotations of a triple, for row vectors.
HpbFactors hpbFactors(const Vec3d* hpb) {
  const float ch = narrowCos(hpb->x), sh = narrowSin(hpb->x);
  const float cp = narrowCos(hpb->y), sp = narrowSin(hpb->y);
  const float cb = narrowCos(hpb->z), sb = narrowSin(hpb->z);
  HpbFactors f;
  mat3Set(&f.heading, ch, 0.0f, -sh, 0.0f, 1.0f, 0.0f, sh, 0.0f, ch);  // +Z toward +X
  mat3Set(&f.pitch, 1.0f, 0.0f, 0.0f, 0.0f, cp, sp, 0.0f, -sp, cp);    // +Z toward -Y
  mat3Set(&f.bank, cb, sb, 0.0f, -sb, cb, 0.0f, 0.0f, 0.0f, 1.0f);     // +X toward +Y
  return f;
}

// Replaces the upper-left 3x3 of m with first * second * third.
void setBlock(const Mat3* first, const Mat3* second, const Mat3* third, Mat4* m) {
  Mat3 t;
  mat3Multiply(first, second, &t);
  // t is both an operand and the result here, so mat3Multiply has to accept an output that aliases
  // its first input.
  mat3Multiply(&t, third, &t);
  // Row stride changes from 3 to 4, which skips column 3 of m; row 3 is not reached.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m->m[4 * r + c] = t.m[3 * r + c];
}

// Widens three floats into a Vec3d.
Vec3d widen(float x, float y, float z) {
  return Vec3d{static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
}

}  // namespace

void mat4SetHpbRotation(const Vec3d* hpb, Mat4* m) {
  const HpbFactors f = hpbFactors(hpb);
  setBlock(&f.bank, &f.pitch, &f.heading, m);
}

void mat4SetHpbRotationReverse(const Vec3d* hpb, Mat4* m) {
  const HpbFactors f = hpbFactors(hpb);
  setBlock(&f.heading, &f.pitch, &f.bank, m);
}

void mat4GetTranslation(const Mat4* m, Vec3d* out) {
  *out = widen(m->m[12], m->m[13], m->m[14]);
}

void mat4GetHpb(const Mat4* m, Vec3d* out) {
  Mat3 block;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) block.m[3 * r + c] = m->m[4 * r + c];
  float angles[3];
  mat3ToHpb(angles, &block);
  *out = widen(angles[0], angles[1], angles[2]);
}

void mat3ToHpb(float angles[3], const Mat3* m) {
  // In B * P * H, e[7] is -sin(pitch), e[6] and e[8] are cos(pitch) times the sine and cosine of
  // heading, and e[1] and e[4] are the same for bank.
  const float(&e)[9] = m->m;
  const float a = e[7];  // element (2, 1)
  double s;
  // A NaN fails both comparisons and reaches the last branch, where asin passes it on.
  if (a > 1.0f) {
    s = std::asin(-1.0);
  } else if (a < -1.0f) {
    s = std::asin(1.0);
  } else {
    s = std::asin(static_cast<double>(-a));
  }
  const auto pitch = static_cast<float>(s);
  // Never zero: the float pitch is never exactly +-pi/2.
  const double c = std::cos(static_cast<double>(pitch));
  // Dividing both arguments by c leaves the angle alone when c is positive and turns it by pi when
  // c is negative, as at the poles: heading 0.3 comes back as 0.3 - pi, about -2.84.
  const double heading = std::atan2(static_cast<double>(e[6]) / c, static_cast<double>(e[8]) / c);
  const double bank = std::atan2(static_cast<double>(e[1]) / c, static_cast<double>(e[4]) / c);
  angles[0] = static_cast<float>(heading);
  angles[1] = pitch;
  angles[2] = static_cast<float>(bank);
}

void mat4GetScale(const Mat4* m, Vec3d* out) {
  *out = widen(m->m[0], m->m[5], m->m[10]);
}

}  // namespace pellmora

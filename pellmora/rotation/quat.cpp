/*
 * Normalises, multiplies and inverts quaternions and converts them to and from 3x3 matrices and
 * axis-angle pairs. The functions keep no state and write through their output pointers.
 * quatAngleBetween chains the others: inverse, product, then quatToAxisAngle, which normalises
 * first. The order of the float sums and the points of narrowing decide the last bits of the
 * results, so regrouping an expression can change them.
 */
#include "pellmora/rotation/quat.h"

#include <cmath>

#include "pellmora/rotation/internal/float_math.h"

namespace pellmora {
namespace {

using rotation_internal::facos;
using rotation_internal::fdivd;
using rotation_internal::fsin;
using rotation_internal::fsqrt;

// Below this |sin(half angle)| the axis of a rotation is not taken.
constexpr double AXIS_THRESHOLD = 1e-6;

float squaredNorm(const Quat* q) {
  return q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
}

// Element (r, c) of a 3x3 matrix stored row by row.
float at(const Mat3* m, int r, int c) {
  return m->m[3 * r + c];
}

}  // namespace

void quatNormalize(const Quat* q, Quat* out) {
  const Quat in = *q;
  const float n = fsqrt(squaredNorm(&in));
  // A NaN length fails this test and runs on, so it spreads to the result instead of turning into
  // the identity.
  if (n == 0.0f) {
    *out = Quat{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  const float inv = fdivd(1.0f, n);
  *out = Quat{in.x * inv, in.y * inv, in.z * inv, in.w * inv};
}

void quatMultiply(const Quat* a, const Quat* b, Quat* out) {
  // Built in a local because each line reads components of a and b that out may share.
  Quat t;
  t.w = a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z;
  t.x = a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y;
  t.y = a->w * b->y + a->y * b->w + a->z * b->x - a->x * b->z;
  t.z = a->w * b->z + a->z * b->w + a->x * b->y - a->y * b->x;
  *out = t;
}

void quatInverse(const Quat* q, Quat* out) {
  const Quat in = *q;
  float d = squaredNorm(&in);
  if (d == 0.0f) d = 1.0f;
  const float inv = fdivd(1.0f, d);
  *out = Quat{-in.x * inv, -in.y * inv, -in.z * inv, in.w * inv};
}

void quatToMat3(const Quat* q, Mat3* m) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  const float n = squaredNorm(q);
  // Scaling by 2 / |q|^2 normalises without a square root. For the zero quaternion the products
  // below are all 0, which leaves the identity.
  const float s = n != 0.0f ? fdivd(2.0f, n) : 1.0f;
  const float xs = x * s, ys = y * s, zs = z * s;
  const float wx = w * xs, wy = w * ys, wz = w * zs;
  const float xx = x * xs, xy = x * ys, xz = x * zs;
  const float yy = y * ys, yz = y * zs, zz = z * zs;
  *m = Mat3{{1.0f - (yy + zz), xy - wz, xz + wy,  //
             xy + wz, 1.0f - (xx + zz), yz - wx,  //
             xz - wy, yz + wx, 1.0f - (xx + yy)}};
}

void mat3ToQuat(const Mat3* m, Quat* q) {
  const float tr = at(m, X, X) + at(m, Y, Y) + at(m, Z, Z);
  if (tr > 0.0f) {
    float s = fsqrt(tr + 1.0f);
    q->w = s * 0.5f;
    // s was 2w and becomes 1 / (4w); the differences below are 4wx, 4wy and 4wz. The identity has
    // trace 3, so s goes from 2 to 0.25 and w is 1.
    s = fdivd(0.5f, s);
    q->x = (at(m, Z, Y) - at(m, Y, Z)) * s;
    q->y = (at(m, X, Z) - at(m, Z, X)) * s;
    q->z = (at(m, Y, X) - at(m, X, Y)) * s;
    return;
  }
  // Divide by the largest of x, y, z, found from the largest diagonal element.
  int i = X;
  if (at(m, Y, Y) > at(m, X, X)) i = Y;
  if (at(m, Z, Z) > at(m, i, i)) i = Z;
  const int j = EULER_NEXT_AXIS[i];
  const int k = EULER_NEXT_AXIS[j];
  // For a rotation the trace is 4w^2 - 1, so here w^2 is at most 1/4 and the largest of x, y, z at
  // least 1/2, a divisor that keeps accuracy. A half turn about X gives bracket 3, s = 2 and x =
  // 1.
  const float bracket = at(m, i, i) - (at(m, j, j) + at(m, k, k));
  float s = static_cast<float>(std::sqrt(static_cast<double>(bracket) + 1.0));
  component(q, i) = s * 0.5f;
  s = s != 0.0f ? fdivd(0.5f, s) : 0.0f;
  q->w = (at(m, k, j) - at(m, j, k)) * s;
  component(q, j) = (at(m, j, i) + at(m, i, j)) * s;
  component(q, k) = (at(m, k, i) + at(m, i, k)) * s;
}

void axisAngleToQuat(float angle, const Vec3* axis, Quat* q) {
  const auto half = static_cast<float>(static_cast<double>(angle) * 0.5);
  const float s = fsin(half);
  const Vec3 a = *axis;
  q->x = s * a.x;
  q->y = s * a.y;
  q->z = s * a.z;
  q->w = rotation_internal::fcos(half);
}

void quatToAxisAngle(const Quat* q, float* angle, Vec3* axis) {
  Quat n;
  quatNormalize(q, &n);
  const float half = facos(n.w);
  *angle = static_cast<float>(2.0 * static_cast<double>(half));
  // The sine of the half angle is the length of the unit quaternion's vector part, so dividing by
  // it gives a unit axis.
  const float s = fsin(half);
  if (std::fabs(static_cast<double>(s)) > AXIS_THRESHOLD) {
    *axis = Vec3{n.x / s, n.y / s, n.z / s};
  }
}

float quatAngleBetween(const Quat* a, const Quat* b, Vec3* axis) {
  Quat inv;
  quatInverse(a, &inv);
  Quat rel;
  // rel satisfies a * rel = b, so the axis is expressed in a's own frame. Turns of 0.5 and 1.25
  // about Z give 0.75 about +Z, and swapping a and b flips the axis.
  quatMultiply(&inv, b, &rel);
  float angle;
  quatToAxisAngle(&rel, &angle, axis);
  return angle;
}

}  // namespace pellmora

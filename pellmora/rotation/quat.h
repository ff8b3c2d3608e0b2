#pragma once

// Operations on rotation quaternions (Quat of euler.h), in radians and single
// precision: sums left to right, sqrt/sin/cos/acos the double functions on the
// widened argument, narrowed at once. The rotation by angle t about the unit
// axis u is (u * sin(t/2), cos(t/2)); q and -q are the same rotation.
//
// The 3x3 matrices here hold the rotation for column vectors, out[r] = sum over
// c of m[3r + c] * v[c], like the upper-left block of an HMatrix; used with the
// row-vector products of the matrix library the same values apply the inverse.

#include "pellmora/geom/mat.h"
#include "pellmora/geom/vec3.h"
#include "pellmora/rotation/euler.h"

namespace pellmora {

// Writes q scaled to unit length into out (out may be q); a quaternion of
// length exactly 0 gives the identity (0, 0, 0, 1), a NaN length NaNs.
void quatNormalize(const Quat* q, Quat* out);

// Writes the Hamilton product a * b (b applied first, then a) into out; out
// may be a or b.
void quatMultiply(const Quat* a, const Quat* b, Quat* out);

// Writes the inverse (-x, -y, -z, w) / |q|^2 into out (out may be q); the zero
// quaternion comes back with its vector part negated.
void quatInverse(const Quat* q, Quat* out);

// Writes the rotation matrix of q into all nine elements of m; a non-unit q
// acts as its normalised form, the zero quaternion gives the identity.
void quatToMat3(const Quat* q, Mat3* m);

// Writes the quaternion of the rotation matrix m into q, dividing by its
// largest component: w > 0 when the trace is positive, else the component of
// the largest diagonal element is >= 0. The zero matrix gives (0.5, 0, 0, 0).
void mat3ToQuat(const Mat3* m, Quat* q);

// Writes the quaternion of a turn by `angle` radians about `axis` into q; the
// axis is used as given (a unit axis gives a unit quaternion).
void axisAngleToQuat(float angle, const Vec3* axis, Quat* q);

// Writes the angle of q's rotation (radians, in [0, 2pi]) to *angle and its
// unit axis to *axis. For a turn of (nearly) 0 or 2pi, where no direction can
// be taken (|sin(angle/2)| <= 1e-6), *axis is left as it was.
void quatToAxisAngle(const Quat* q, float* angle, Vec3* axis);

// Returns the angle in radians of the rotation taking orientation a to b, and
// writes its axis as quatToAxisAngle does. Not folded to the shorter way
// round: the result lies in [0, 2pi].
float quatAngleBetween(const Quat* a, const Quat* b, Vec3* axis);

}  // namespace pellmora

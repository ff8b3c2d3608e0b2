#pragma once

// Rotations in heading, pitch and bank: the x, y, z slots of an order-17
// (EULER_YXZ_ROTATING) record, so (h, p, b) is R_Y(h) * R_X(p) * R_Z(b) for
// column vectors. Heading turns about Y, pitch about the once-turned X, bank
// about the twice-turned Z; heading and pitch send +Z to
// (sin h cos p, -sin p, cos h cos p).
//
// Triples are Vec3d (x = heading, y = pitch, z = bank), narrowed to float on
// entering a record. Angles that leave in degrees are the negated float angle
// times RAD_TO_DEG in double. An axis-angle pair (angle in degrees) enters as
// the quaternion (axis * sin(half), cos(half)) with half = angle * DEG_TO_RAD / 2
// in double; the axis is used as given, never normalised.

#include "pellmora/geom/vec3.h"
#include "pellmora/rotation/euler.h"

namespace pellmora {

// Writes m * v (column vector, four components X..W, each row summed left to
// right) into out. out may be v: the product is formed before it is written.
void hmatrixTransform(const HMatrix* m, const float v[4], float out[4]);

// Rotates *point in place by `angle` degrees about `axis`. The quaternion is
// normalised on the way, so an axis of length L != 1 turns by
// 2 * atan2(L * sin(half), cos(half)) instead; a zero axis leaves the point.
void rotatePointAboutAxis(float angle, const Vec3* axis, Vec3* point);

// Rotates *point in place by the heading-pitch-bank triple, in radians.
void rotatePointByHpb(const Vec3d* hpb, Vec3* point);

// The same operation as rotatePointByHpb.
void applyHpbToPoint(const Vec3d* hpb, Vec3* point);

// Rotates *point in place by the inverse of the triple's rotation (radians);
// undoes rotatePointByHpb within float rounding.
void rotatePointByInverseHpb(const Vec3d* hpb, Vec3* point);

// Writes the quaternion of the triple (radians) into q.
void hpbToQuat(const Vec3d* hpb, Quat* q);

// Writes the rotation of the triple (radians) as a full angle in degrees and
// its axis. No rotation gives the axis (0, 0, 0); q.w is not clamped, so a
// w rounded beyond 1 gives NaNs.
void hpbToAxisAngle(const Vec3d* hpb, float* angle, Vec3* axis);

// Converts a heading-pitch-bank triple in degrees to the negated angles of
// order 0 (EULER_XYZ_STATIC), in degrees.
void hpbDegreesToXyz(const Vec3d* hpb, Vec3d* out);

// Converts a heading-pitch-bank triple in degrees to the negated angles of
// order 16 (EULER_ZXY_STATIC), in degrees: (h, p, b) gives about (-b, -p, -h).
void hpbDegreesToZxy(const Vec3d* hpb, Vec3d* out);

// Converts angles of order 13 (EULER_ZXY_ROTATING) in degrees to the negated
// heading, pitch and bank, in degrees.
void zxyDegreesToHpb(const Vec3d* zxy, Vec3d* out);

// Converts a turn of `angle` degrees about `axis` to the negated angles of
// order 0, in degrees.
void axisAngleToXyz(float angle, const Vec3* axis, Vec3d* out);

// Writes the heading (out[0], in (-3pi/2, pi/2]) and pitch (out[1], in
// [-pi/2, pi/2], positive toward -Y) of the direction v, in radians. Straight
// up or down gives heading 0, the zero vector (0, 0). The heading is an arc
// tangent: directions with z < 0 get one below -pi/2, not above pi/2.
// vec3ToHeadingPitch (geom/vec3.h) takes an arc cosine instead, heading in
// [0, 2pi] and pi/2 for a zero vector. Both ranges are deliberate and relied on;
// do not change one to match the other.
void directionToHeadingPitch(const Vec3* v, double out[2]);

}  // namespace pellmora

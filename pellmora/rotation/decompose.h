#pragma once

// Heading, pitch and bank in and out of 4x4 transforms, in the matrix
// library's row-vector convention (v' = v * M, translation in row 3). The
// rotation is that of order 17 (EULER_YXZ_ROTATING) for the same angles,
// transposed: its block is B * P * H, bank applied first, then pitch, then
// heading, all about fixed axes. Triples are Vec3d (x = heading, y = pitch,
// z = bank) in radians.

#include "pellmora/geom/mat.h"
#include "pellmora/geom/vec3.h"

namespace pellmora {

// Replaces the upper-left 3x3 of *m with B * P * H for the triple; row 3 and
// column 3 are left as they were.
void mat4SetHpbRotation(const Vec3d* hpb, Mat4* m);

// As mat4SetHpbRotation with the product the other way round, H * P * B:
// heading applied first (the transpose of order 12, EULER_YXZ_STATIC).
void mat4SetHpbRotationReverse(const Vec3d* hpb, Mat4* m);

// Writes elements 12, 13, 14 (row 3) of m, widened, to out.
void mat4GetTranslation(const Mat4* m, Vec3d* out);

// Writes the heading, pitch and bank of m's upper-left 3x3 (mat3ToHpb),
// widened, to out.
void mat4GetHpb(const Mat4* m, Vec3d* out);

// Writes heading, pitch and bank (radians) of the rotation block m to
// angles[0..2]. m[2][1] is clamped to [-1, 1] for the pitch, so a scaled block
// gives a pitch of +-pi/2, not NaN. At the poles the float pitch lies just
// beyond pi/2 and heading and bank come out turned by pi, which with that
// pitch is still the rotation of m. A NaN element gives NaN angles.
void mat3ToHpb(float angles[3], const Mat3* m);

// Writes the diagonal elements 0, 5, 10 of m, widened, to out: the scale of a
// transform whose block is a pure scale (no rotation is taken out first).
void mat4GetScale(const Mat4* m, Vec3d* out);

}  // namespace pellmora

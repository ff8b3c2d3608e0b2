#pragma once

#include <type_traits>

#include "pellmora/geom/vec3.h"

namespace pellmora {

// Square matrices stored row by row: element (r, c) at index n*r + c.
// Row-vector convention: v' = v * M; in a Mat4 row 3 holds the translation.
struct Mat3 {
  float m[9];
};
struct Mat4 {
  float m[16];
};
struct Mat3d {
  double m[9];
};
struct Mat4d {
  double m[16];
};

static_assert(sizeof(Mat3) == 36 && sizeof(Mat4) == 64);
static_assert(sizeof(Mat3d) == 72 && sizeof(Mat4d) == 128);
static_assert(std::is_standard_layout_v<Mat3> && std::is_standard_layout_v<Mat4d>);

// The four families share one implementation: each step is computed in the
// family's precision, sums of products left to right. The single-precision
// families compare with the tolerance 1e-6 (in double), the double ones with
// 1e-15; the tolerance serves both equality and the singularity test of the
// inverse. No function keeps state.

// Stores the values, in row order, to elements 0, 1, 2, ...
void mat3Set(Mat3* m, float m00, float m01, float m02, float m10, float m11, float m12, float m20,
             float m21, float m22);
void mat4Set(Mat4* m, float m00, float m01, float m02, float m03, float m10, float m11, float m12,
             float m13, float m20, float m21, float m22, float m23, float m30, float m31, float m32,
             float m33);
void mat3dSet(Mat3d* m, double m00, double m01, double m02, double m10, double m11, double m12,
              double m20, double m21, double m22);
void mat4dSet(Mat4d* m, double m00, double m01, double m02, double m03, double m10, double m11,
              double m12, double m13, double m20, double m21, double m22, double m23, double m30,
              double m31, double m32, double m33);

// Sets m to the identity.
void mat3Identity(Mat3* m);
void mat4Identity(Mat4* m);
void mat3dIdentity(Mat3d* m);
void mat4dIdentity(Mat4d* m);

// Returns 1 when every element pair differs by strictly less than the absolute
// tolerance, else 0 (a NaN difference gives 0).
int mat3Equal(const Mat3* a, const Mat3* b);
int mat4Equal(const Mat4* a, const Mat4* b);
int mat3dEqual(const Mat3d* a, const Mat3d* b);
int mat4dEqual(const Mat4d* a, const Mat4d* b);

// Copies every element of src to dst; dst may be src.
void mat3Copy(Mat3* dst, const Mat3* src);
void mat4Copy(Mat4* dst, const Mat4* src);
void mat3dCopy(Mat3d* dst, const Mat3d* src);
void mat4dCopy(Mat4d* dst, const Mat4d* src);

// Writes the row vector v times m to out. out may be v.
void mat3TransformVec(const Vec3* v, const Mat3* m, Vec3* out);
void mat3dTransformVec(const Vec3d* v, const Mat3d* m, Vec3d* out);

// Writes the point v (w = 1) times m to out, divided by the resulting w unless
// that w is exactly zero (then out holds the undivided values). out may be v.
void mat4TransformPoint(const Vec3* v, const Mat4* m, Vec3* out);
void mat4dTransformPoint(const Vec3d* v, const Mat4d* m, Vec3d* out);

// Writes the product a * b (a applied first) to out. out may be a or b: the
// product is formed in a zeroed temporary and copied out at the end.
void mat3Multiply(const Mat3* a, const Mat3* b, Mat3* out);
void mat4Multiply(const Mat4* a, const Mat4* b, Mat4* out);
void mat3dMultiply(const Mat3d* a, const Mat3d* b, Mat3d* out);
void mat4dMultiply(const Mat4d* a, const Mat4d* b, Mat4d* out);

// Multiplies every element of m by s in place.
void mat3Scale(Mat3* m, float s);
void mat4Scale(Mat4* m, float s);
void mat3dScale(Mat3d* m, double s);
void mat4dScale(Mat4d* m, double s);

// Returns a * d - b * c.
float det2(float a, float b, float c, float d);
double det2d(double a, double b, double c, double d);

// Returns the determinant, expanded along row 0.
float mat3Determinant(const Mat3* m);
float mat4Determinant(const Mat4* m);
double mat3dDeterminant(const Mat3d* m);
double mat4dDeterminant(const Mat4d* m);

// Writes the classical adjoint (transposed cofactors) of m to out, so that
// m * out = det(m) * identity. out may be m.
void mat3Adjoint(const Mat3* m, Mat3* out);
void mat4Adjoint(const Mat4* m, Mat4* out);
void mat3dAdjoint(const Mat3d* m, Mat3d* out);
void mat4dAdjoint(const Mat4d* m, Mat4d* out);

// Writes the inverse of m to out. When the determinant's magnitude is below the
// tolerance, out is left exactly as it was and nothing reports it; a NaN
// determinant fills out with NaNs. out may be m.
void mat3Invert(const Mat3* m, Mat3* out);
void mat4Invert(const Mat4* m, Mat4* out);
void mat3dInvert(const Mat3d* m, Mat3d* out);
void mat4dInvert(const Mat4d* m, Mat4d* out);

}  // namespace pellmora

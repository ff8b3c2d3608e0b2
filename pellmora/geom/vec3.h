#pragma once

#include <type_traits>

namespace pellmora {

// Three-component vectors; components in the order x, y, z with nothing else
// in the record. Use vec3At/vec3dAt for indexed access (0 = x, 1 = y, 2 = z).
struct Vec3 {
  float x, y, z;
};

struct Vec3d {
  double x, y, z;
};

static_assert(sizeof(Vec3) == 3 * sizeof(float) && std::is_standard_layout_v<Vec3>);
static_assert(sizeof(Vec3d) == 3 * sizeof(double) && std::is_standard_layout_v<Vec3d>);

// Returns component i of v: 0 = x, 1 = y, any other index z.
inline float& vec3At(Vec3* v, int i) {
  return i == 0 ? v->x : i == 1 ? v->y : v->z;
}
inline float vec3At(const Vec3* v, int i) {
  return i == 0 ? v->x : i == 1 ? v->y : v->z;
}
inline double& vec3dAt(Vec3d* v, int i) {
  return i == 0 ? v->x : i == 1 ? v->y : v->z;
}
inline double vec3dAt(const Vec3d* v, int i) {
  return i == 0 ? v->x : i == 1 ? v->y : v->z;
}

// Both families compute with the width of their components; the single-precision
// family widens to double only for the math-library calls (narrowing the result
// at once) and for comparisons with its tolerance 1e-6. The double family uses
// the tolerance 1e-15. Angles are in radians. No function keeps state.

// Scales v in place to the given length; a vector whose length computes to zero
// is left as it is.
void vec3SetLength(Vec3* v, float length);
void vec3dSetLength(Vec3d* v, double length);

// Scales v in place to unit length; a zero-length vector is left as it is.
void vec3Normalize(Vec3* v);
void vec3dNormalize(Vec3d* v);

// Returns 1 when every component differs by strictly less than the absolute
// tolerance, else 0 (a NaN difference gives 0).
int vec3Equal(const Vec3* a, const Vec3* b);
int vec3dEqual(const Vec3d* a, const Vec3d* b);

// Writes a + (b - a) * t to out; t is not clamped. out may be a or b.
void vec3Lerp(const Vec3* a, const Vec3* b, float t, Vec3* out);
void vec3dLerp(const Vec3d* a, const Vec3d* b, double t, Vec3d* out);

// Writes wa * a + wb * b to out. out may be a or b.
void vec3Combine(const Vec3* a, const Vec3* b, Vec3* out, float wa, float wb);
void vec3dCombine(const Vec3d* a, const Vec3d* b, Vec3d* out, double wa, double wb);

// Writes the unit normal of the triangle p0, p1, p2, (p1 - p0) x (p2 - p0)
// normalised; collinear points give the zero vector. out may be an input.
void vec3TriangleNormal(const Vec3* p0, const Vec3* p1, const Vec3* p2, Vec3* out);
void vec3dTriangleNormal(const Vec3d* p0, const Vec3d* p1, const Vec3d* p2, Vec3d* out);

// Returns the distance between the points a and b.
float vec3Distance(const Vec3* a, const Vec3* b);
double vec3dDistance(const Vec3d* a, const Vec3d* b);

// Returns the angle between a and b in radians, the arc cosine of the dot product
// of their normalised copies (unclamped, so rounding beyond 1 gives NaN). A zero
// vector gives pi/2.
float vec3Angle(const Vec3* a, const Vec3* b);
double vec3dAngle(const Vec3d* a, const Vec3d* b);

// Writes the heading in [0, 2pi] and pitch in [-pi/2, pi/2] of the direction v,
// where heading 0, pitch 0 is +z, positive heading turns toward +x and positive
// pitch tilts toward -y. Straight up or down gives heading 0; a zero vector gives
// heading pi/2. The arc cosine is not clamped, so rounding can give a NaN heading.
// directionToHeadingPitch (rotation/hpb.h) answers the same question by arc
// tangent, heading in (-3pi/2, pi/2] and (0, 0) for a zero vector. Both ranges are
// deliberate and relied on; do not change one to match the other.
void vec3ToHeadingPitch(const Vec3* v, float* heading, float* pitch);
void vec3dToHeadingPitch(const Vec3d* v, double* heading, double* pitch);

// Writes the direction (sin h cos p, -sin p, cos h cos p) of the heading and pitch.
void vec3FromHeadingPitch(float heading, float pitch, Vec3* out);
void vec3dFromHeadingPitch(double heading, double pitch, Vec3d* out);

}  // namespace pellmora

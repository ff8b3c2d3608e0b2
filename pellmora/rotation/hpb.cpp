#include "pellmora/rotation/hpb.h"

#include <cmath>

#include "pellmora/rotation/internal/float_math.h"

namespace pellmora {
namespace {

using rotation_internal::facos;
using rotation_internal::fsin;

constexpr double PI = 3.141592653589793;
constexpr double HALF_PI = 1.5707963267948966;

// The order-17 record of a triple in radians.
EulerAngles hpbRecord(const Vec3d* hpb) {
  return EulerAngles{static_cast<float>(hpb->x), static_cast<float>(hpb->y),
                     static_cast<float>(hpb->z), static_cast<float>(EULER_YXZ_ROTATING)};
}

// A record of the given order from a triple in degrees.
EulerAngles degreesRecord(const Vec3d* t, int order) {
  return EulerAngles{static_cast<float>(t->x * DEG_TO_RAD), static_cast<float>(t->y * DEG_TO_RAD),
                     static_cast<float>(t->z * DEG_TO_RAD), static_cast<float>(order)};
}

// Angles leave in degrees negated: the float angle negated, then scaled in double.
Vec3d negatedDegrees(const EulerAngles* e) {
  return Vec3d{static_cast<double>(-e->x) * RAD_TO_DEG, static_cast<double>(-e->y) * RAD_TO_DEG,
               static_cast<double>(-e->z) * RAD_TO_DEG};
}

// The quaternion of a turn by `angle` degrees about an unnormalised axis.
Quat axisAngleDegreesQuat(float angle, const Vec3* axis) {
  const double half = static_cast<double>(angle) * DEG_TO_RAD / 2.0;
  const auto s = static_cast<float>(std::sin(half));
  const auto c = static_cast<float>(std::cos(half));
  return Quat{axis->x * s, axis->y * s, axis->z * s, c};
}

// Rotates a point as the vector (x, y, z, 0); the fourth result is dropped.
void rotatePoint(const HMatrix* m, Vec3* point) {
  const float v[4] = {point->x, point->y, point->z, 0.0f};
  float r[4];
  hmatrixTransform(m, v, r);
  *point = Vec3{r[X], r[Y], r[Z]};
}

// The matrix of a quaternion, through its order-0 angles.
void quatMatrixViaXyz(const Quat* q, HMatrix* m) {
  EulerAngles e;
  eulerFromQuat(q, EULER_XYZ_STATIC, &e);
  eulerToMatrix(&e, m);
}

// One conversion between orders in degrees: matrix of the input order, angles
// of the output order, negated.
void convertDegrees(const Vec3d* in, int inOrder, int outOrder, Vec3d* out) {
  const EulerAngles e = degreesRecord(in, inOrder);
  HMatrix m;
  eulerToMatrix(&e, &m);
  EulerAngles back;
  eulerFromMatrix(&m, outOrder, &back);
  *out = negatedDegrees(&back);
}

}  // namespace

void hmatrixTransform(const HMatrix* m, const float v[4], float out[4]) {
  float r[4];
  for (int row = X; row <= W; ++row) {
    const float(&mr)[4] = m->m[row];
    r[row] = mr[X] * v[X] + mr[Y] * v[Y] + mr[Z] * v[Z] + mr[W] * v[W];
  }
  for (int row = X; row <= W; ++row) out[row] = r[row];
}

void rotatePointAboutAxis(float angle, const Vec3* axis, Vec3* point) {
  const Quat q = axisAngleDegreesQuat(angle, axis);
  HMatrix m;
  quatMatrixViaXyz(&q, &m);
  rotatePoint(&m, point);
}

void rotatePointByHpb(const Vec3d* hpb, Vec3* point) {
  const EulerAngles e = hpbRecord(hpb);
  HMatrix m;
  eulerToMatrix(&e, &m);
  rotatePoint(&m, point);
}

void applyHpbToPoint(const Vec3d* hpb, Vec3* point) {
  rotatePointByHpb(hpb, point);
}

void rotatePointByInverseHpb(const Vec3d* hpb, Vec3* point) {
  const EulerAngles e = hpbRecord(hpb);
  Quat q;
  eulerToQuat(&e, &q);
  q.x = -q.x;
  q.y = -q.y;
  q.z = -q.z;
  HMatrix m;
  quatMatrixViaXyz(&q, &m);
  rotatePoint(&m, point);
}

void hpbToQuat(const Vec3d* hpb, Quat* q) {
  const EulerAngles e = hpbRecord(hpb);
  eulerToQuat(&e, q);
}

void hpbToAxisAngle(const Vec3d* hpb, float* angle, Vec3* axis) {
  Quat q;
  hpbToQuat(hpb, &q);
  const float half = facos(q.w);
  const float s = fsin(half);
  if (s != 0.0f) {  // a NaN s takes this way too
    *axis = Vec3{q.x / s, q.y / s, q.z / s};
  } else {
    *axis = Vec3{0.0f, 0.0f, 0.0f};
  }
  // The full turn in degrees, so it can go straight back to rotatePointAboutAxis.
  *angle = static_cast<float>(2.0 * static_cast<double>(half) * RAD_TO_DEG);
}

void hpbDegreesToXyz(const Vec3d* hpb, Vec3d* out) {
  convertDegrees(hpb, EULER_YXZ_ROTATING, EULER_XYZ_STATIC, out);
}

void hpbDegreesToZxy(const Vec3d* hpb, Vec3d* out) {
  convertDegrees(hpb, EULER_YXZ_ROTATING, EULER_ZXY_STATIC, out);
}

void zxyDegreesToHpb(const Vec3d* zxy, Vec3d* out) {
  convertDegrees(zxy, EULER_ZXY_ROTATING, EULER_YXZ_ROTATING, out);
}

void axisAngleToXyz(float angle, const Vec3* axis, Vec3d* out) {
  const Quat q = axisAngleDegreesQuat(angle, axis);
  EulerAngles e;
  eulerFromQuat(&q, EULER_XYZ_STATIC, &e);
  *out = negatedDegrees(&e);
}

void directionToHeadingPitch(const Vec3* v, double out[2]) {
  const float x = v->x, y = v->y, z = v->z;
  if (x == 0.0f && z == 0.0f) {
    out[0] = 0.0;
    out[1] = y == 0.0f ? 0.0 : (y < 0.0f ? HALF_PI : -HALF_PI);
    return;
  }
  double heading;
  if (z == 0.0f) {
    heading = x < 0.0f ? -HALF_PI : HALF_PI;
  } else if (z < 0.0f) {
    heading = std::atan(static_cast<double>(x / z)) - PI;
  } else {
    heading = std::atan(static_cast<double>(x / z));
  }
  const float r = rotation_internal::fsqrt(x * x + z * z);
  double pitch;
  if (r == 0.0f) {
    pitch = y < 0.0f ? HALF_PI : -HALF_PI;
  } else {
    pitch = -std::atan(static_cast<double>(y / r));
  }
  out[0] = heading;
  out[1] = pitch;
}

}  // namespace pellmora

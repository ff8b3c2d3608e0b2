#include "pellmora/geom/vec3.h"

#include <cmath>

namespace pellmora {
namespace {

// What differs between the two families: the component type and the tolerance.
// Everything else is the same code; arithmetic happens in the component type and
// every math-library result is converted back to it at once (a no-op for double).
template <class V>
struct VecTraits;
template <>
struct VecTraits<Vec3> {
  using Value = float;
  static constexpr double TOLERANCE = 1e-6;
};
template <>
struct VecTraits<Vec3d> {
  using Value = double;
  static constexpr double TOLERANCE = 1e-15;
};

template <class V>
using ValueOf = typename VecTraits<V>::Value;

constexpr double TWO_PI = 6.283185307179586;

// The double math functions on the widened argument, narrowed to the family's width.
template <class T>
T sqrtOf(T x) {
  return static_cast<T>(std::sqrt(static_cast<double>(x)));
}
template <class T>
T sinOf(T x) {
  return static_cast<T>(std::sin(static_cast<double>(x)));
}
template <class T>
T cosOf(T x) {
  return static_cast<T>(std::cos(static_cast<double>(x)));
}
template <class T>
T asinOf(T x) {
  return static_cast<T>(std::asin(static_cast<double>(x)));
}
template <class T>
T acosOf(T x) {
  return static_cast<T>(std::acos(static_cast<double>(x)));
}

template <class V>
ValueOf<V> squaredLength(const V& v) {
  return (v.x * v.x + v.y * v.y) + v.z * v.z;
}

template <class V>
void setLength(V* v, ValueOf<V> length) {
  const ValueOf<V> n = sqrtOf(squaredLength(*v));
  if (n == 0.0) {
    return;  // also catches squares that underflow to zero; a NaN length goes on
  }
  const ValueOf<V> factor = length / n;
  v->x = v->x * factor;
  v->y = v->y * factor;
  v->z = v->z * factor;
}

template <class V>
bool componentClose(ValueOf<V> a, ValueOf<V> b) {
  const ValueOf<V> d = a - b;
  const ValueOf<V> magnitude = d < 0 ? -d : d;
  return static_cast<double>(magnitude) < VecTraits<V>::TOLERANCE;
}

template <class V>
int equal(const V* a, const V* b) {
  if (!componentClose<V>(a->x, b->x)) {
    return 0;
  }
  if (!componentClose<V>(a->y, b->y)) {
    return 0;
  }
  if (!componentClose<V>(a->z, b->z)) {
    return 0;
  }
  return 1;
}

template <class V>
void lerp(const V* a, const V* b, ValueOf<V> t, V* out) {
  out->x = a->x + (b->x - a->x) * t;
  out->y = a->y + (b->y - a->y) * t;
  out->z = a->z + (b->z - a->z) * t;
}

template <class V>
void combine(const V* a, const V* b, V* out, ValueOf<V> wa, ValueOf<V> wb) {
  out->x = wa * a->x + wb * b->x;
  out->y = wa * a->y + wb * b->y;
  out->z = wa * a->z + wb * b->z;
}

template <class V>
void triangleNormal(const V* p0, const V* p1, const V* p2, V* out) {
  // Both edges are taken before out is written, so out may be one of the points.
  const V e1{p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
  const V e2{p2->x - p0->x, p2->y - p0->y, p2->z - p0->z};
  out->x = e1.y * e2.z - e1.z * e2.y;
  out->y = e1.z * e2.x - e1.x * e2.z;
  out->z = e1.x * e2.y - e1.y * e2.x;
  setLength(out, ValueOf<V>(1.0));
}

template <class V>
ValueOf<V> distance(const V* a, const V* b) {
  const V d{a->x - b->x, a->y - b->y, a->z - b->z};
  return sqrtOf(squaredLength(d));
}

template <class V>
ValueOf<V> angle(const V* a, const V* b) {
  V ua = *a;
  V ub = *b;
  setLength(&ua, ValueOf<V>(1.0));
  setLength(&ub, ValueOf<V>(1.0));
  const ValueOf<V> c = (ua.x * ub.x + ua.y * ub.y) + ua.z * ub.z;
  return acosOf(c);  // unclamped: a dot product rounded beyond 1 gives NaN
}

template <class V>
void toHeadingPitch(const V* v, ValueOf<V>* heading, ValueOf<V>* pitch) {
  using T = ValueOf<V>;
  V u = *v;
  setLength(&u, T(1.0));
  *pitch = asinOf<T>(-u.y);
  if (1.0 - std::fabs(static_cast<double>(u.y)) > VecTraits<V>::TOLERANCE) {
    // The cosine is read back from the stored pitch and narrowed like any math
    // result; only the quotient is formed in double.
    const T cp = cosOf(*pitch);
    *heading = static_cast<T>(std::acos(static_cast<double>(u.z) / static_cast<double>(cp)));
    if (u.x < 0) {
      *heading = static_cast<T>(TWO_PI - static_cast<double>(*heading));
    }
  } else {
    *heading = T(0.0);  // straight up or down: any heading fits, 0 is chosen
  }
}

template <class V>
void fromHeadingPitch(ValueOf<V> heading, ValueOf<V> pitch, V* out) {
  const ValueOf<V> ch = cosOf(heading);
  const ValueOf<V> sh = sinOf(heading);
  const ValueOf<V> cp = cosOf(pitch);
  const ValueOf<V> sp = sinOf(pitch);
  out->x = sh * cp;
  out->y = -sp;
  out->z = ch * cp;
}

}  // namespace

void vec3SetLength(Vec3* v, float length) {
  setLength(v, length);
}
void vec3dSetLength(Vec3d* v, double length) {
  setLength(v, length);
}

void vec3Normalize(Vec3* v) {
  setLength(v, 1.0f);
}
void vec3dNormalize(Vec3d* v) {
  setLength(v, 1.0);
}

int vec3Equal(const Vec3* a, const Vec3* b) {
  return equal(a, b);
}
int vec3dEqual(const Vec3d* a, const Vec3d* b) {
  return equal(a, b);
}

void vec3Lerp(const Vec3* a, const Vec3* b, float t, Vec3* out) {
  lerp(a, b, t, out);
}
void vec3dLerp(const Vec3d* a, const Vec3d* b, double t, Vec3d* out) {
  lerp(a, b, t, out);
}

void vec3Combine(const Vec3* a, const Vec3* b, Vec3* out, float wa, float wb) {
  combine(a, b, out, wa, wb);
}
void vec3dCombine(const Vec3d* a, const Vec3d* b, Vec3d* out, double wa, double wb) {
  combine(a, b, out, wa, wb);
}

void vec3TriangleNormal(const Vec3* p0, const Vec3* p1, const Vec3* p2, Vec3* out) {
  triangleNormal(p0, p1, p2, out);
}
void vec3dTriangleNormal(const Vec3d* p0, const Vec3d* p1, const Vec3d* p2, Vec3d* out) {
  triangleNormal(p0, p1, p2, out);
}

float vec3Distance(const Vec3* a, const Vec3* b) {
  return distance(a, b);
}
double vec3dDistance(const Vec3d* a, const Vec3d* b) {
  return distance(a, b);
}

float vec3Angle(const Vec3* a, const Vec3* b) {
  return angle(a, b);
}
double vec3dAngle(const Vec3d* a, const Vec3d* b) {
  return angle(a, b);
}

void vec3ToHeadingPitch(const Vec3* v, float* heading, float* pitch) {
  toHeadingPitch(v, heading, pitch);
}
void vec3dToHeadingPitch(const Vec3d* v, double* heading, double* pitch) {
  toHeadingPitch(v, heading, pitch);
}

void vec3FromHeadingPitch(float heading, float pitch, Vec3* out) {
  fromHeadingPitch(heading, pitch, out);
}
void vec3dFromHeadingPitch(double heading, double pitch, Vec3d* out) {
  fromHeadingPitch(heading, pitch, out);
}

}  // namespace pellmora

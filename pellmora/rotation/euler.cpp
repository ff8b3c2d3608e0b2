#include "pellmora/rotation/euler.h"

#include "pellmora/rotation/internal/float_math.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace pellmora {
namespace {

using rotation_internal::fatan2;
using rotation_internal::fcos;
using rotation_internal::fsin;
using rotation_internal::fsqrt;

// Gimbal-lock threshold: 16 single-precision epsilons, compared strictly.
constexpr float SINGULAR_ROOT = 0x1p-19f;

// The fields and derived axes of an order code.
struct OrderAxes {
  bool rotating;   // frame bit
  bool repeating;  // repetition bit
  bool odd;        // parity bit
  int i, j, k;     // inner axis and the two after it
};

// The one routine that reads an order code; bits above bit 4 are ignored.
OrderAxes unpackOrder(std::uint32_t o) {
  OrderAxes a;
  a.rotating = (o & 1u) != 0;
  a.repeating = (o & 2u) != 0;
  a.odd = (o & 4u) != 0;
  const int parity = a.odd ? 1 : 0;
  a.i = EULER_INNER_AXIS[(o >> 3) & 3u];
  a.j = EULER_NEXT_AXIS[a.i + parity];
  a.k = EULER_NEXT_AXIS[a.i + 1 - parity];
  return a;
}

OrderAxes unpackOrder(int order) {
  return unpackOrder(static_cast<std::uint32_t>(order));
}

// The order stored in a record's w: truncated toward zero, low 32 bits kept.
// A NaN or a value too large for a 64-bit integer reads as 0, so the
// conversion never leaves its defined range.
OrderAxes unpackOrder(float w) {
  if (!(std::fabs(w) < 0x1p63f)) {
    return unpackOrder(std::uint32_t{0});
  }
  const auto whole = static_cast<std::int64_t>(w);
  return unpackOrder(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

}  // namespace

int eulerOrder(int inner, int parity, int repetition, int frame) {
  // Unsigned arithmetic so odd arguments wrap instead of overflowing.
  const auto u = [](int v) { return static_cast<unsigned>(v); };
  return static_cast<int>(((u(inner) * 2u + u(parity)) * 2u + u(repetition)) * 2u + u(frame));
}

EulerAngles makeEuler(float x, float y, float z, int order) {
  return EulerAngles{x, y, z, static_cast<float>(order)};
}

void eulerToQuat(const EulerAngles* angles, Quat* q) {
  const OrderAxes o = unpackOrder(angles->w);
  float x = angles->x;
  float y = angles->y;
  float z = angles->z;
  if (o.rotating) std::swap(x, z);
  if (o.odd) y = -y;

  const float ti = x * 0.5f;
  const float tj = y * 0.5f;
  const float th = z * 0.5f;
  const float ci = fcos(ti);
  const float cj = fcos(tj);
  const float ch = fcos(th);
  const float si = fsin(ti);
  const float sj = fsin(tj);
  const float sh = fsin(th);
  const float cc = ci * ch;
  const float cs = ci * sh;
  const float sc = si * ch;
  const float ss = si * sh;

  float a[3];
  float qw;
  if (o.repeating) {
    a[o.i] = cj * (cs + sc);
    a[o.j] = sj * (cc + ss);
    a[o.k] = sj * (cs - sc);
    qw = cj * (cc - ss);
  } else {
    a[o.i] = cj * sc - sj * cs;
    a[o.j] = cj * ss + sj * cc;
    a[o.k] = cj * cs - sj * sc;
    qw = cj * cc + sj * ss;
  }
  if (o.odd) a[o.j] = -a[o.j];

  // Everything is read by now, so q may be the angle record itself.
  q->x = a[X];
  q->y = a[Y];
  q->z = a[Z];
  q->w = qw;
}

void eulerToMatrix(const EulerAngles* angles, HMatrix* m) {
  const OrderAxes o = unpackOrder(angles->w);
  float x = angles->x;
  float y = angles->y;
  float z = angles->z;
  if (o.rotating) std::swap(x, z);
  if (o.odd) {
    x = -x;
    y = -y;
    z = -z;
  }

  const float ci = fcos(x);
  const float cj = fcos(y);
  const float ch = fcos(z);
  const float si = fsin(x);
  const float sj = fsin(y);
  const float sh = fsin(z);
  const float cc = ci * ch;
  const float cs = ci * sh;
  const float sc = si * ch;
  const float ss = si * sh;

  float(&r)[4][4] = m->m;
  const int i = o.i, j = o.j, k = o.k;
  if (o.repeating) {
    r[i][i] = cj;
    r[i][j] = sj * si;
    r[i][k] = sj * ci;
    r[j][i] = sj * sh;
    r[j][j] = -cj * ss + cc;
    r[j][k] = -cj * cs - sc;
    r[k][i] = -sj * ch;
    r[k][j] = cj * sc + cs;
    r[k][k] = cj * cc - ss;
  } else {
    r[i][i] = cj * ch;
    r[i][j] = sj * sc - cs;
    r[i][k] = sj * cc + ss;
    r[j][i] = cj * sh;
    r[j][j] = sj * ss + cc;
    r[j][k] = sj * cs - sc;
    r[k][i] = -sj;
    r[k][j] = cj * si;
    r[k][k] = cj * ci;
  }
  r[Z][W] = 0.0f;
  r[Y][W] = 0.0f;
  r[X][W] = 0.0f;
  r[W][Z] = 0.0f;
  r[W][Y] = 0.0f;
  r[W][X] = 0.0f;
  r[W][W] = 1.0f;
}

void eulerFromMatrix(const HMatrix* m, int order, EulerAngles* angles) {
  const OrderAxes o = unpackOrder(order);
  const float(&r)[4][4] = m->m;
  const int i = o.i, j = o.j, k = o.k;

  float x, y, z;
  if (o.repeating) {
    const float sy = fsqrt(r[i][j] * r[i][j] + r[i][k] * r[i][k]);
    if (sy > SINGULAR_ROOT) {
      x = fatan2(r[i][j], r[i][k]);
      y = fatan2(sy, r[i][i]);
      z = fatan2(r[j][i], -r[k][i]);
    } else {
      x = fatan2(-r[j][k], r[j][j]);
      y = fatan2(sy, r[i][i]);
      z = 0.0f;
    }
  } else {
    const float cy = fsqrt(r[i][i] * r[i][i] + r[j][i] * r[j][i]);
    if (cy > SINGULAR_ROOT) {
      x = fatan2(r[k][j], r[k][k]);
      y = fatan2(-r[k][i], cy);
      z = fatan2(r[j][i], r[i][i]);
    } else {
      x = fatan2(-r[j][k], r[j][j]);
      y = fatan2(-r[k][i], cy);
      z = 0.0f;
    }
  }
  if (o.odd) {
    x = -x;
    y = -y;
    z = -z;
  }
  if (o.rotating) std::swap(x, z);

  angles->x = x;
  angles->y = y;
  angles->z = z;
  angles->w = static_cast<float>(order);
}

void eulerFromQuat(const Quat* q, int order, EulerAngles* angles) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  const float nq = x * x + y * y + z * z + w * w;
  // 2 / |q|^2 folds the normalisation into the matrix; zero gives the identity.
  // The quotient is defined in double, narrowed; a float division gives the same
  // bits (double carries more than twice float's precision), and is cheaper.
  const float s = nq > 0.0f ? 2.0f / nq : 0.0f;
  const float xs = x * s, ys = y * s, zs = z * s;
  const float wx = w * xs, wy = w * ys, wz = w * zs;
  const float xx = x * xs, xy = x * ys, xz = x * zs;
  const float yy = y * ys, yz = y * zs, zz = z * zs;

  HMatrix m;
  m.m[X][X] = 1.0f - (yy + zz);
  m.m[X][Y] = xy - wz;
  m.m[X][Z] = xz + wy;
  m.m[Y][X] = xy + wz;
  m.m[Y][Y] = 1.0f - (xx + zz);
  m.m[Y][Z] = yz - wx;
  m.m[Z][X] = xz - wy;
  m.m[Z][Y] = yz + wx;
  m.m[Z][Z] = 1.0f - (xx + yy);
  m.m[Z][W] = m.m[Y][W] = m.m[X][W] = 0.0f;
  m.m[W][Z] = m.m[W][Y] = m.m[W][X] = 0.0f;
  m.m[W][W] = 1.0f;
  eulerFromMatrix(&m, order, angles);
}

}  // namespace pellmora

#include "pellmora/geom/mat.h"

#include <cmath>
#include <cstring>

namespace pellmora {
namespace {

// What differs between the four families: the element type, the size, the vector
// record they transform and the tolerance. The code below is shared by all four.
template <class M>
struct MatTraits;
template <>
struct MatTraits<Mat3> {
  using Value = float;
  using Vec = Vec3;
  static constexpr int DIM = 3;
  static constexpr double TOLERANCE = 1e-6;
};
template <>
struct MatTraits<Mat4> {
  using Value = float;
  using Vec = Vec3;
  static constexpr int DIM = 4;
  static constexpr double TOLERANCE = 1e-6;
};
template <>
struct MatTraits<Mat3d> {
  using Value = double;
  using Vec = Vec3d;
  static constexpr int DIM = 3;
  static constexpr double TOLERANCE = 1e-15;
};
template <>
struct MatTraits<Mat4d> {
  using Value = double;
  using Vec = Vec3d;
  static constexpr int DIM = 4;
  static constexpr double TOLERANCE = 1e-15;
};

template <class M>
using ValueOf = typename MatTraits<M>::Value;
template <class M>
constexpr int SIZE = MatTraits<M>::DIM;

template <class T>
T det2Of(T a, T b, T c, T d) {
  return a * d - b * c;
}

// Writes the (n-1)x(n-1) minor of the n x n row-major matrix m that is left when
// row `row` and column `col` are removed, transposed: minor row p holds the p-th
// remaining column of m. Determinants are always taken of the transposed minor so
// that every family rounds the same way.
template <class T>
void transposedMinor(const T* m, int n, int row, int col, T* minor) {
  int p = 0;
  for (int c = 0; c < n; ++c) {
    if (c == col) {
      continue;
    }
    int q = 0;
    for (int r = 0; r < n; ++r) {
      if (r == row) {
        continue;
      }
      minor[(n - 1) * p + q] = m[n * r + c];
      ++q;
    }
    ++p;
  }
}

// Determinant of the n x n row-major matrix m, expanded along row 0 with the
// signs applied left to right: ((m00 D0 - m01 D1) + m02 D2) - m03 D3. For n = 2 it
// is det2 of the four elements in row order.
template <class T, int N>
T determinantOf(const T* m) {
  if constexpr (N == 2) {
    return det2Of(m[0], m[1], m[2], m[3]);
  } else {
    T sum = T(0);
    for (int c = 0; c < N; ++c) {
      T minor[(N - 1) * (N - 1)];
      transposedMinor(m, N, 0, c, minor);
      const T term = m[c] * determinantOf<T, N - 1>(minor);
      sum = c == 0 ? term : c % 2 == 1 ? sum - term : sum + term;
    }
    return sum;
  }
}

template <class M, class... Values>
void setValues(M* m, Values... values) {
  static_assert(sizeof...(values) == SIZE<M> * SIZE<M>);
  const ValueOf<M> ordered[] = {values...};
  for (int i = 0; i < SIZE<M> * SIZE<M>; ++i) {
    m->m[i] = ordered[i];
  }
}

template <class M>
void identity(M* m) {
  constexpr int n = SIZE<M>;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      m->m[n * r + c] = r == c ? ValueOf<M>(1.0) : ValueOf<M>(0.0);
    }
  }
}

template <class M>
int equal(const M* a, const M* b) {
  for (int i = 0; i < SIZE<M> * SIZE<M>; ++i) {
    const ValueOf<M> d = a->m[i] - b->m[i];
    const ValueOf<M> magnitude = d < 0 ? -d : d;
    if (!(static_cast<double>(magnitude) < MatTraits<M>::TOLERANCE)) {
      return 0;
    }
  }
  return 1;
}

template <class M>
void copy(M* dst, const M* src) {
  std::memmove(dst->m, src->m, sizeof dst->m);  // memmove: dst may be src
}

// Vector (3x3) or point with w = 1 (4x4) times m.
template <class M>
void transform(const typename MatTraits<M>::Vec* v, const M* m, typename MatTraits<M>::Vec* out) {
  using T = ValueOf<M>;
  constexpr int n = SIZE<M>;
  const T in[3] = {v->x, v->y, v->z};  // read once, so out may be v
  T result[3];
  for (int i = 0; i < 3; ++i) {
    T sum = (in[0] * m->m[i] + in[1] * m->m[n + i]) + in[2] * m->m[2 * n + i];
    if constexpr (n == 4) {
      sum = sum + m->m[12 + i];
    }
    result[i] = sum;
  }
  if constexpr (n == 4) {
    const T w = ((in[0] * m->m[3] + in[1] * m->m[7]) + in[2] * m->m[11]) + m->m[15];
    if (w != T(0.0)) {  // a NaN w divides too; exactly zero leaves the values undivided
      for (T& value : result) {
        value = value / w;
      }
    }
  }
  out->x = result[0];
  out->y = result[1];
  out->z = result[2];
}

template <class M>
void multiply(const M* a, const M* b, M* out) {
  constexpr int n = SIZE<M>;
  // Every term is added onto the zeroed temporary, the first one included.
  M t{};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        t.m[n * i + j] = t.m[n * i + j] + a->m[n * i + k] * b->m[n * k + j];
      }
    }
  }
  std::memcpy(out->m, t.m, sizeof t.m);
}

template <class M>
void scale(M* m, ValueOf<M> s) {
  for (ValueOf<M>& value : m->m) {
    value = value * s;
  }
}

template <class M>
ValueOf<M> determinant(const M* m) {
  return determinantOf<ValueOf<M>, SIZE<M>>(m->m);
}

// out(i, j) is the determinant of the minor without row j and column i, negated
// when i + j is odd (so a +0 cofactor there becomes -0). For 3x3 the transposed
// 2x2 minor gives the same products as the untransposed one, so one rule serves.
template <class M>
void adjoint(const M* m, M* out) {
  using T = ValueOf<M>;
  constexpr int n = SIZE<M>;
  const M in = *m;  // out may be m
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      T minor[(n - 1) * (n - 1)];
      transposedMinor(in.m, n, j, i, minor);
      const T d = determinantOf<T, n - 1>(minor);
      out->m[n * i + j] = (i + j) % 2 == 1 ? -d : d;
    }
  }
}

template <class M>
void invert(const M* m, M* out) {
  using T = ValueOf<M>;
  const T det = determinant(m);
  if (std::fabs(static_cast<double>(det)) < MatTraits<M>::TOLERANCE) {
    return;  // singular within the tolerance: out keeps what it held
  }
  adjoint(m, out);
  scale(out, T(1.0) / det);
}

}  // namespace

void mat3Set(Mat3* m, float m00, float m01, float m02, float m10, float m11, float m12, float m20,
             float m21, float m22) {
  setValues(m, m00, m01, m02, m10, m11, m12, m20, m21, m22);
}
void mat4Set(Mat4* m, float m00, float m01, float m02, float m03, float m10, float m11, float m12,
             float m13, float m20, float m21, float m22, float m23, float m30, float m31, float m32,
             float m33) {
  setValues(m, m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}
void mat3dSet(Mat3d* m, double m00, double m01, double m02, double m10, double m11, double m12,
              double m20, double m21, double m22) {
  setValues(m, m00, m01, m02, m10, m11, m12, m20, m21, m22);
}
void mat4dSet(Mat4d* m, double m00, double m01, double m02, double m03, double m10, double m11,
              double m12, double m13, double m20, double m21, double m22, double m23, double m30,
              double m31, double m32, double m33) {
  setValues(m, m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}

void mat3Identity(Mat3* m) {
  identity(m);
}
void mat4Identity(Mat4* m) {
  identity(m);
}
void mat3dIdentity(Mat3d* m) {
  identity(m);
}
void mat4dIdentity(Mat4d* m) {
  identity(m);
}

int mat3Equal(const Mat3* a, const Mat3* b) {
  return equal(a, b);
}
int mat4Equal(const Mat4* a, const Mat4* b) {
  return equal(a, b);
}
int mat3dEqual(const Mat3d* a, const Mat3d* b) {
  return equal(a, b);
}
int mat4dEqual(const Mat4d* a, const Mat4d* b) {
  return equal(a, b);
}

void mat3Copy(Mat3* dst, const Mat3* src) {
  copy(dst, src);
}
void mat4Copy(Mat4* dst, const Mat4* src) {
  copy(dst, src);
}
void mat3dCopy(Mat3d* dst, const Mat3d* src) {
  copy(dst, src);
}
void mat4dCopy(Mat4d* dst, const Mat4d* src) {
  copy(dst, src);
}

void mat3TransformVec(const Vec3* v, const Mat3* m, Vec3* out) {
  transform(v, m, out);
}
void mat3dTransformVec(const Vec3d* v, const Mat3d* m, Vec3d* out) {
  transform(v, m, out);
}
void mat4TransformPoint(const Vec3* v, const Mat4* m, Vec3* out) {
  transform(v, m, out);
}
void mat4dTransformPoint(const Vec3d* v, const Mat4d* m, Vec3d* out) {
  transform(v, m, out);
}

void mat3Multiply(const Mat3* a, const Mat3* b, Mat3* out) {
  multiply(a, b, out);
}
void mat4Multiply(const Mat4* a, const Mat4* b, Mat4* out) {
  multiply(a, b, out);
}
void mat3dMultiply(const Mat3d* a, const Mat3d* b, Mat3d* out) {
  multiply(a, b, out);
}
void mat4dMultiply(const Mat4d* a, const Mat4d* b, Mat4d* out) {
  multiply(a, b, out);
}

void mat3Scale(Mat3* m, float s) {
  scale(m, s);
}
void mat4Scale(Mat4* m, float s) {
  scale(m, s);
}
void mat3dScale(Mat3d* m, double s) {
  scale(m, s);
}
void mat4dScale(Mat4d* m, double s) {
  scale(m, s);
}

float det2(float a, float b, float c, float d) {
  return det2Of(a, b, c, d);
}
double det2d(double a, double b, double c, double d) {
  return det2Of(a, b, c, d);
}

float mat3Determinant(const Mat3* m) {
  return determinant(m);
}
float mat4Determinant(const Mat4* m) {
  return determinant(m);
}
double mat3dDeterminant(const Mat3d* m) {
  return determinant(m);
}
double mat4dDeterminant(const Mat4d* m) {
  return determinant(m);
}

void mat3Adjoint(const Mat3* m, Mat3* out) {
  adjoint(m, out);
}
void mat4Adjoint(const Mat4* m, Mat4* out) {
  adjoint(m, out);
}
void mat3dAdjoint(const Mat3d* m, Mat3d* out) {
  adjoint(m, out);
}
void mat4dAdjoint(const Mat4d* m, Mat4d* out) {
  adjoint(m, out);
}

void mat3Invert(const Mat3* m, Mat3* out) {
  invert(m, out);
}
void mat4Invert(const Mat4* m, Mat4* out) {
  invert(m, out);
}
void mat3dInvert(const Mat3d* m, Mat3d* out) {
  invert(m, out);
}
void mat4dInvert(const Mat4d* m, Mat4d* out) {
  invert(m, out);
}

}  // namespace pellmora

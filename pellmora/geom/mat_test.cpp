#include "pellmora/geom/mat.h"

#include <gtest/gtest.h>

#include "pellmora/geom/internal/same_bits.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pellmora {
namespace {

using internal::sameBits;

template <class M>
void expectSameMatrix(const M& actual, const M& expected) {
  constexpr int count = sizeof actual.m / sizeof actual.m[0];
  for (int i = 0; i < count; ++i) {
    EXPECT_PRED2(sameBits, actual.m[i], expected.m[i]) << "element " << i;
  }
}

TEST(Mat3Set, StoresValuesInRowOrder) {
  Mat3 m;
  mat3Set(&m, 1, 2, 3, 4, 5, 6, 7, 8, 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(m.m[i], float(i + 1));
  }
  Mat4d d;
  mat4dSet(&d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(d.m[4 * 3 + 1], 14.0);
}

TEST(Mat3Multiply, RowsTimesColumnsAndIntoEitherInput) {
  Mat3 a, b, expected, out;
  mat3Set(&a, 1, 2, 3, 4, 5, 6, 7, 8, 10);
  mat3Set(&b, 2, 0, 1, 1, 3, 0, 0, 1, 4);
  mat3Set(&expected, 4, 9, 13, 13, 21, 28, 22, 34, 47);
  mat3Multiply(&a, &b, &out);
  expectSameMatrix(out, expected);
  Mat3 intoA = a;
  mat3Multiply(&intoA, &b, &intoA);
  expectSameMatrix(intoA, expected);
  Mat3 intoB = b;
  mat3Multiply(&a, &intoB, &intoB);
  expectSameMatrix(intoB, expected);
}

// Every term is added onto a zeroed element, so a product of all -0 terms is +0.
TEST(Mat3Multiply, SumStartsFromPositiveZero) {
  Mat3 a, b, out;
  mat3Set(&a, -0.0f, 0, 0, 0, 1, 0, 0, 0, 1);
  mat3Identity(&b);
  b.m[0] = 1;
  a.m[1] = -0.0f;
  a.m[2] = -0.0f;
  mat3Multiply(&a, &b, &out);
  EXPECT_PRED2(sameBits, out.m[0], 0.0f);
}

}  // namespace
}  // namespace pellmora

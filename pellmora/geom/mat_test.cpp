/*
 * Checks the matrix functions by running the same typed tests over the two single and two double
 * precision families, with plain tests for cases tied to one precision. Small adapter structs bind
 * each family's free functions to common names, so a test body calls F::multiply or F::invert
 * without knowing the family. Inputs are mostly chosen so that the arithmetic is exact and results
 * can be compared bit for bit, signed zeros included; where rounding can't be avoided, a bound
 * tied to the precision is used. Tests share no mutable state and can run in any order.
 */
#include "pellmora/geom/mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "pellmora/testing/same_bits.h"

namespace pellmora {
namespace {

// Needed wherever the sign of a zero matters: -0 == +0 holds, so EXPECT_EQ can't tell the two
// apart.
constexpr const auto& sameBits = testing::sameFloatBits;

// The named functions of one family, so a typed test reaches every twin.
template <class M, class V, int N>
struct FamilyBase {
  using Mat = M;
  using Vec = V;
  using T = std::remove_cvref_t<decltype(M{}.m[0])>;
  static constexpr int DIM = N;
  static constexpr int COUNT = N * N;
  // Builds a matrix from N*N values given in row order.
  static M make(std::initializer_list<T> values) {
    M m{};
    int i = 0;
    // The list may hold at most COUNT values, because i is not checked against the array. A
    // shorter list leaves the remaining elements zero.
    for (T v : values) {
      m.m[i++] = v;
    }
    return m;
  }
  // Diagonal elements lie N + 1 apart, so for N = 3 the loop sets 0, 4 and 8. The others stay +0,
  // which matters when the result serves as the expected value of a bitwise comparison.
  static M diagonal(T d) {
    M m{};
    for (int i = 0; i < N; ++i) {
      m.m[N * i + i] = d;
    }
    return m;
  }
};

// Each member is a constexpr function pointer, so F::equal(&a, &b) calls the public function
// directly. TOLERANCE repeats the value used in mat.cpp, where it is out of reach in an unnamed
// namespace; a change there has to be made here too.
struct F3 : FamilyBase<Mat3, Vec3, 3> {
  static constexpr auto identity = mat3Identity;
  static constexpr auto equal = mat3Equal;
  static constexpr auto copy = mat3Copy;
  static constexpr auto multiply = mat3Multiply;
  static constexpr auto scale = mat3Scale;
  static constexpr auto determinant = mat3Determinant;
  static constexpr auto adjoint = mat3Adjoint;
  static constexpr auto invert = mat3Invert;
  static constexpr double TOLERANCE = 1e-6;
};
struct F4 : FamilyBase<Mat4, Vec3, 4> {
  static constexpr auto identity = mat4Identity;
  static constexpr auto equal = mat4Equal;
  static constexpr auto copy = mat4Copy;
  static constexpr auto multiply = mat4Multiply;
  static constexpr auto scale = mat4Scale;
  static constexpr auto determinant = mat4Determinant;
  static constexpr auto adjoint = mat4Adjoint;
  static constexpr auto invert = mat4Invert;
  static constexpr double TOLERANCE = 1e-6;
};
struct D3 : FamilyBase<Mat3d, Vec3d, 3> {
  static constexpr auto identity = mat3dIdentity;
  static constexpr auto equal = mat3dEqual;
  static constexpr auto copy = mat3dCopy;
  static constexpr auto multiply = mat3dMultiply;
  static constexpr auto scale = mat3dScale;
  static constexpr auto determinant = mat3dDeterminant;
  static constexpr auto adjoint = mat3dAdjoint;
  static constexpr auto invert = mat3dInvert;
  static constexpr double TOLERANCE = 1e-15;
};
struct D4 : FamilyBase<Mat4d, Vec3d, 4> {
  static constexpr auto identity = mat4dIdentity;
  static constexpr auto equal = mat4dEqual;
  static constexpr auto copy = mat4dCopy;
  static constexpr auto multiply = mat4dMultiply;
  static constexpr auto scale = mat4dScale;
  static constexpr auto determinant = mat4dDeterminant;
  static constexpr auto adjoint = mat4dAdjoint;
  static constexpr auto invert = mat4dInvert;
  static constexpr double TOLERANCE = 1e-15;
};

// The element count comes from the array type, 9 or 16, so one helper serves every family. EXPECT
// rather than ASSERT lets the loop go on and report each differing element.
template <class M>
void expectSameMatrix(const M& actual, const M& expected) {
  constexpr int count = static_cast<int>(std::extent_v<decltype(M::m)>);
  for (int i = 0; i < count; ++i) {
    EXPECT_PRED2(sameBits, actual.m[i], expected.m[i]) << "element " << i;
  }
}

template <class F>
class MatFamilyTest : public ::testing::Test {
 protected:
  // Integer matrices whose products, determinants and adjoints are exact in
  // every family (determinants -3 and 69).
  static typename F::Mat wellConditioned() {
    // By row 0 the determinant is 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3.
    if constexpr (F::DIM == 3) {
      return F::make({1, 2, 3, 4, 5, 6, 7, 8, 10});
    } else {
      // By row 0 the determinant is 2 * (-30) + 1 * (-3) + 0 - 3 * (-44) = 69. Changing an entry
      // here means changing wellConditionedDeterminant as well.
      return F::make({2, -1, 0, 3, 1, 4, 2, -2, 0, 3, -1, 1, 5, 0, 2, 1});
    }
  }
  static typename F::T wellConditionedDeterminant() {
    using T = typename F::T;
    return F::DIM == 3 ? T(-3) : T(69);
  }
};
using Families = ::testing::Types<F3, F4, D3, D4>;
TYPED_TEST_SUITE(MatFamilyTest, Families);

// Element i must hold i + 1. All values differ, so two swapped parameters in a setter would show
// up.
TEST(MatSet, StoresValuesInRowOrder) {
  Mat3 m3;
  mat3Set(&m3, 1, 2, 3, 4, 5, 6, 7, 8, 9);
  Mat4 m4;
  mat4Set(&m4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  Mat3d d3;
  mat3dSet(&d3, 1, 2, 3, 4, 5, 6, 7, 8, 9);
  Mat4d d4;
  mat4dSet(&d4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(m3.m[i], float(i + 1));
    EXPECT_EQ(d3.m[i], double(i + 1));
  }
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(m4.m[i], float(i + 1));
    EXPECT_EQ(d4.m[i], double(i + 1));
  }
}

TYPED_TEST(MatFamilyTest, IdentityAndCopy) {
  using F = TypeParam;
  using M = typename F::Mat;
  using T = typename F::T;
  // Left uninitialised on purpose: identity has to write every element, the zeros included.
  M id;
  F::identity(&id);
  expectSameMatrix(id, F::diagonal(T(1)));
  M dst = F::diagonal(T(7));
  const M src = this->wellConditioned();
  F::copy(&dst, &src);
  expectSameMatrix(dst, src);
  // Source and destination are the same object here, which the copy has to allow.
  F::copy(&dst, &dst);
  expectSameMatrix(dst, src);
}

TYPED_TEST(MatFamilyTest, EqualityHasAnAbsoluteTolerance) {
  using F = TypeParam;
  using M = typename F::Mat;
  using T = typename F::T;
  const M zero{};
  // Just inside and just outside the tolerance, in the last element so every
  // earlier one is looked at first.
  const T inside = std::nextafter(T(F::TOLERANCE), T(0));
  const T outside = T(2 * F::TOLERANCE);
  M m = zero;
  m.m[F::COUNT - 1] = inside;
  EXPECT_EQ(F::equal(&zero, &m), 1);
  // The difference 0 - (-outside) is positive, while the inside case above gives a negative one,
  // so both signs pass through the magnitude step.
  m.m[F::COUNT - 1] = -outside;
  EXPECT_EQ(F::equal(&zero, &m), 0);
  m = zero;
  // NaN - NaN is NaN and every ordered comparison with it is false, so a matrix holding a NaN is
  // not even equal to itself. A test written as "return 0 if magnitude >= tolerance" would wrongly
  // answer 1.
  m.m[1] = std::numeric_limits<T>::quiet_NaN();
  EXPECT_EQ(F::equal(&m, &m), 0);
}

// The float nearest 1e-6 lies just below the double constant 1e-6.
TEST(Mat3Equal, SinglePrecisionMillionth) {
  const Mat3 zero{};
  Mat3 m{};
  // This passes only because the difference is widened to double before the strict comparison.
  // Against a float tolerance of 1e-6f the two would be the same value and the result would be 0.
  m.m[4] = 1e-6f;
  EXPECT_EQ(mat3Equal(&zero, &m), 1);
  m.m[4] = 2e-6f;
  EXPECT_EQ(mat3Equal(&zero, &m), 0);
}

TYPED_TEST(MatFamilyTest, MultiplyIntoEitherInput) {
  using F = TypeParam;
  using M = typename F::Mat;
  const M a = this->wellConditioned();
  M b = F::diagonal(2);
  // The off-diagonal entries keep b from commuting with a, so swapped operands are noticed: in the
  // 3x3 case element 0 of a * b is 1 * 2 = 2, but of b * a it is 2 * 1 + 1 * 4 = 6.
  b.m[1] = 1;
  b.m[F::COUNT - 2] = -3;
  M expected{};
  for (int i = 0; i < F::DIM; ++i) {
    for (int j = 0; j < F::DIM; ++j) {
      for (int k = 0; k < F::DIM; ++k) {
        expected.m[F::DIM * i + j] += a.m[F::DIM * i + k] * b.m[F::DIM * k + j];
      }
    }
  }
  M out;
  F::multiply(&a, &b, &out);
  expectSameMatrix(out, expected);
  // Writing straight into an input would overwrite elements that later sums still read. The
  // aliased calls must therefore give the same bits as the call with a separate output.
  M intoA = a;
  F::multiply(&intoA, &b, &intoA);
  expectSameMatrix(intoA, expected);
  M intoB = b;
  F::multiply(&a, &intoB, &intoB);
  expectSameMatrix(intoB, expected);
  M square = a;
  F::multiply(&square, &square, &square);
  M separate;
  F::multiply(&a, &a, &separate);
  expectSameMatrix(square, separate);
}

// Every term is added onto a zeroed element, so a sum of -0 terms gives +0.
TYPED_TEST(MatFamilyTest, ProductSumStartsFromPositiveZero) {
  using F = TypeParam;
  using M = typename F::Mat;
  using T = typename F::T;
  M a{};
  for (int k = 0; k < F::DIM; ++k) {
    a.m[k] = T(-1);  // row 0 negative: every term of row 0 of a * 0 is -0
  }
  const M zero{};
  M out;
  // Each term is -1 * 0 = -0, and +0 + -0 is +0. Starting the sum from its first term would leave
  // -0 + -0 = -0, which only the bitwise check below can see.
  F::multiply(&a, &zero, &out);
  for (int j = 0; j < F::DIM; ++j) {
    EXPECT_PRED2(sameBits, out.m[j], T(0)) << j;
  }
}

TYPED_TEST(MatFamilyTest, ScaleEveryElement) {
  using F = TypeParam;
  using M = typename F::Mat;
  M m = this->wellConditioned();
  const M original = m;
  // Halving only changes the exponent of these values, so the products are exact in float too and
  // can be compared with ==.
  F::scale(&m, -0.5);
  for (int i = 0; i < F::COUNT; ++i) {
    EXPECT_EQ(m.m[i], original.m[i] * -0.5);
  }
}

TYPED_TEST(MatFamilyTest, DeterminantAndAdjointOfIntegerMatrix) {
  using F = TypeParam;
  using M = typename F::Mat;
  using T = typename F::T;
  M id;
  F::identity(&id);
  EXPECT_EQ(F::determinant(&id), T(1));
  M adj;
  F::adjoint(&id, &adj);
  // Compared with the tolerance, not by bits: the zero cofactors at odd i + j are negated to -0,
  // while the identity holds +0 there.
  EXPECT_EQ(F::equal(&adj, &id), 1);

  const M m = this->wellConditioned();
  EXPECT_EQ(F::determinant(&m), this->wellConditionedDeterminant());
  F::adjoint(&m, &adj);
  M product;
  F::multiply(&m, &adj, &product);
  // Off the diagonal the integer terms cancel exactly, and a sum that starts at +0 and cancels
  // ends at +0, so even the signs of the zeros must match.
  expectSameMatrix(product, F::diagonal(this->wellConditionedDeterminant()));
  M inPlace = m;
  F::adjoint(&inPlace, &inPlace);
  expectSameMatrix(inPlace, adj);
}

TYPED_TEST(MatFamilyTest, AdjointOfScaledIdentity) {
  using F = TypeParam;
  using M = typename F::Mat;
  using T = typename F::T;
  const M m = F::diagonal(2);
  M adj;
  F::adjoint(&m, &adj);
  // Removing one row and one column leaves n - 1 twos on the diagonal: 2 * 2 = 4 for 3x3 and 2 * 2
  // * 2 = 8 for 4x4.
  const T expected = F::DIM == 3 ? T(4) : T(8);
  for (int r = 0; r < F::DIM; ++r) {
    for (int c = 0; c < F::DIM; ++c) {
      EXPECT_EQ(adj.m[F::DIM * r + c], r == c ? expected : T(0));
    }
  }
}

// Minors are handed to the 3x3 determinant transposed; the rounding of this
// matrix shows it (untransposed, the determinant would be -0x1.74d6p+14 and nine
// adjoint elements would differ). Expected bits from an independent emulation.
TEST(Mat4Determinant, TransposedMinorsFixTheRounding) {
  Mat4 m;
  mat4Set(&m, 7.578125f, 11.4375f, 6.328125f, 15.4375f, -14.0625f, 1.5625f, -2.1875f, 3.484375f,
          15.453125f, 12.46875f, 6.75f, 9.1875f, 8.546875f, 9.359375f, -14.46875f, 10.921875f);
  // The inputs are multiples of 1/64 and exact in float, so the rounding arises in the products
  // and sums alone. The untransposed result would be only 2^-8 away, near -23861.5, so a tolerance
  // would hide the difference.
  EXPECT_PRED2(sameBits, mat4Determinant(&m), -0x1.74d5fcp+14f);
  Mat4 adj, expected;
  mat4Adjoint(&m, &adj);
  // These bits also pin the order of evaluation: regrouping a sum or fusing a multiply with an add
  // can change the last digits.
  mat4Set(&expected, -0x1.a00a5p+8f, 0x1.ac9532p+10f, 0x1.70cb36p+8f, -0x1.0d18d0p+8f,
          0x1.cd1758p+11f, -0x1.a26a3cp+11f, -0x1.2b7056p+12f, -0x1.cee62p+6f, -0x1.651dbap+9f,
          0x1.0136e0p+6f, -0x1.02822cp+8f, 0x1.2d9e48p+10f, -0x1.d8b3e6p+11f, 0x1.9305bcp+10f,
          0x1.b251b4p+11f, -0x1.14b84p+8f);
  expectSameMatrix(adj, expected);
}

// The cofactor sign negates the minor, so +0 cofactors at odd i + j become -0.
TEST(Mat3Invert, DiagonalKeepsSignedZeros) {
  Mat3 m, inv;
  mat3Set(&m, 2, 0, 0, 0, 4, 0, 0, 0, 8);
  mat3Invert(&m, &inv);
  Mat3 expected;
  // The determinant is 64. Element 0 is 4 * 8 / 64 = 0.5, and element 1 is a +0 minor negated to
  // -0, which the scaling by 1/64 keeps.
  mat3Set(&expected, 0.5f, -0.0f, 0.0f, -0.0f, 0.25f, -0.0f, 0.0f, -0.0f, 0.125f);
  expectSameMatrix(inv, expected);
  Mat3d md, invd;
  mat3dSet(&md, 2, 0, 0, 0, 4, 0, 0, 0, 8);
  mat3dInvert(&md, &invd);
  Mat3d expectedd;
  mat3dSet(&expectedd, 0.5, -0.0, 0.0, -0.0, 0.25, -0.0, 0.0, -0.0, 0.125);
  expectSameMatrix(invd, expectedd);
}

// Singular within the tolerance leaves the output exactly as it was.
TEST(MatInvert, BelowToleranceLeavesOutputUnwritten) {
  Mat3 sentinel;
  // Distinct nonzero values make any write to the output visible.
  mat3Set(&sentinel, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  Mat3 out = sentinel;

  // 0.01 cubed rounds to the float nearest 1e-6, just below the double 1e-6.
  Mat3 tiny;
  mat3Set(&tiny, 0.01f, 0, 0, 0, 0.01f, 0, 0, 0, 0.01f);
  EXPECT_PRED2(sameBits, mat3Determinant(&tiny), 1e-6f);
  mat3Invert(&tiny, &out);
  expectSameMatrix(out, sentinel);

  Mat3 rankTwo;
  // Rows 0 and 1 are equal, so the terms -3 + 12 - 9 cancel to exactly zero.
  mat3Set(&rankTwo, 1, 2, 3, 1, 2, 3, 4, 5, 6);
  EXPECT_PRED2(sameBits, mat3Determinant(&rankTwo), 0.0f);
  mat3Invert(&rankTwo, &out);
  expectSameMatrix(out, sentinel);

  Mat3 larger;
  // 0.0101 cubed is about 1.03e-6, just over the tolerance, so this time the output must be
  // replaced: element 0 goes from 9 to about 99.01.
  mat3Set(&larger, 0.0101f, 0, 0, 0, 0.0101f, 0, 0, 0, 0.0101f);
  mat3Invert(&larger, &out);
  EXPECT_NEAR(out.m[0], 1 / 0.0101, 1e-3);

  Mat3d sentineld;
  mat3dSet(&sentineld, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  Mat3d outd = sentineld;
  Mat3d tinyd;
  // The determinant is about 1e-18, well below the double tolerance of 1e-15.
  mat3dSet(&tinyd, 1e-6, 0, 0, 0, 1e-6, 0, 0, 0, 1e-6);
  mat3dInvert(&tinyd, &outd);
  expectSameMatrix(outd, sentineld);

  Mat3d smalld;
  mat3dSet(&smalld, 1e-5, 0, 0, 0, 1e-5, 0, 0, 0, 1e-5);
  // Rounding puts the product slightly above 1e-15, so the matrix still counts as invertible. The
  // exact bits are checked because the branch taken depends on them.
  EXPECT_PRED2(sameBits, mat3dDeterminant(&smalld), 1.0000000000000003e-15);
  mat3dInvert(&smalld, &outd);
  for (int i = 0; i < 9; ++i) {
    // Indices 0, 4 and 8 are the diagonal. Doubles near 1e5 are about 1.5e-11 apart, so the bound
    // allows only a few units in the last place.
    EXPECT_NEAR(outd.m[i], i % 4 == 0 ? 1e5 : 0.0, 1e-10);
  }

  Mat4 sentinel4;
  mat4Identity(&sentinel4);
  sentinel4.m[5] = 3;
  Mat4 out4 = sentinel4;
  const Mat4 zero4{};
  mat4Invert(&zero4, &out4);
  expectSameMatrix(out4, sentinel4);
}

TEST(MatInvert, NanDeterminantFillsOutputWithNan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Mat3 m, out{};
  mat3Set(&m, 1, 0, 0, 0, nan, 0, 0, 0, 1);
  // The singularity test is false for NaN, so the inverse goes ahead. Scaling by 1 / NaN then
  // spoils even elements with a finite cofactor, such as element 4 with cofactor 1.
  mat3Invert(&m, &out);
  for (float value : out.m) {
    EXPECT_TRUE(std::isnan(value));
  }
}

// Inverses are checked by their product with the input. The entries are small
// integers, so a few dozen roundings of relative size epsilon bound the error.
TYPED_TEST(MatFamilyTest, InverseTimesInputIsIdentity) {
  using F = TypeParam;
  using M = typename F::Mat;
  using T = typename F::T;
  // About 7.6e-6 for float and 1.4e-14 for double.
  const double tolerance = 64 * std::numeric_limits<T>::epsilon();
  M samples[3] = {this->wellConditioned(), F::diagonal(T(0.5)), F::diagonal(T(3))};
  // The extra entries make the samples non-diagonal. The determinants, 0.3125 and -63 for 3x3 and
  // 0.15625 and -189 for 4x4, stay far from the singularity tolerance.
  samples[1].m[1] = T(0.25);
  samples[1].m[F::DIM] = T(-1.5);
  samples[2].m[F::COUNT - 1] = T(-7);
  samples[2].m[F::COUNT - F::DIM] = T(1);
  for (const M& m : samples) {
    M inv;
    F::invert(&m, &inv);
    M left, right;
    // Both orders are checked, since the input must be undone from either side.
    F::multiply(&m, &inv, &left);
    F::multiply(&inv, &m, &right);
    for (int r = 0; r < F::DIM; ++r) {
      for (int c = 0; c < F::DIM; ++c) {
        const double expected = r == c ? 1.0 : 0.0;
        EXPECT_NEAR(left.m[F::DIM * r + c], expected, tolerance) << r << "," << c;
        EXPECT_NEAR(right.m[F::DIM * r + c], expected, tolerance) << r << "," << c;
      }
    }
    M inPlace = m;
    F::invert(&inPlace, &inPlace);
    expectSameMatrix(inPlace, inv);
  }
}

TEST(MatTransform, VectorTimesMatrix) {
  Mat3 m;
  mat3Set(&m, 1, 2, 3, 4, 5, 6, 7, 8, 9);
  // A unit vector picks out a row, which fixes the row-vector convention: treating v as a column
  // would give 1, 4, 7 instead.
  const Vec3 x{1, 0, 0};
  Vec3 out;
  mat3TransformVec(&x, &m, &out);
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, 2);
  EXPECT_EQ(out.z, 3);
  Vec3 v{1, 1, 2};
  mat3TransformVec(&v, &m, &v);  // read once, so the output may be the input
  // x = 1 * 1 + 1 * 4 + 2 * 7 = 19. If x were stored before y was formed, y would come out as 19 *
  // 2 + 5 + 16 = 59 instead of 23.
  EXPECT_EQ(v.x, 19);
  EXPECT_EQ(v.y, 23);
  EXPECT_EQ(v.z, 27);

  Mat3d md;
  mat3dSet(&md, 1, 2, 3, 4, 5, 6, 7, 8, 9);
  const Vec3d y{0, 1, 0};
  Vec3d outd;
  mat3dTransformVec(&y, &md, &outd);
  EXPECT_EQ(outd.x, 4);
  EXPECT_EQ(outd.y, 5);
  EXPECT_EQ(outd.z, 6);
}

template <class F>
class PointTransformTest : public ::testing::Test {};
struct PointF {
  using Mat = Mat4;
  using Vec = Vec3;
  static constexpr auto identity = mat4Identity;
  static constexpr auto transform = mat4TransformPoint;
};
struct PointD {
  using Mat = Mat4d;
  using Vec = Vec3d;
  static constexpr auto identity = mat4dIdentity;
  static constexpr auto transform = mat4dTransformPoint;
};
using PointFamilies = ::testing::Types<PointF, PointD>;
TYPED_TEST_SUITE(PointTransformTest, PointFamilies);

TYPED_TEST(PointTransformTest, TranslationAndHomogeneousDivide) {
  using F = TypeParam;
  typename F::Mat m;
  F::identity(&m);
  // Elements 12 to 14 are row 3, the translation, so the point (1, 2, 3) moves to (11, 22, 33)
  // before any divide.
  m.m[12] = 10;
  m.m[13] = 20;
  m.m[14] = 30;
  const typename F::Vec p{1, 2, 3};
  typename F::Vec out;
  // Column 3 is zero above element 15, so the resulting w is element 15 itself: 2 halves the moved
  // point, and 0 must leave it as it is instead of giving infinities.
  struct Case {
    double w;  // element 15
    double x, y, z;
  } cases[] = {{1, 11, 22, 33}, {2, 5.5, 11, 16.5}, {0, 11, 22, 33}};
  for (const Case& c : cases) {
    m.m[15] = c.w;  // with 0 the whole of column 3 is zero: left undivided
    F::transform(&p, &m, &out);
    EXPECT_EQ(out.x, c.x) << c.w;
    EXPECT_EQ(out.y, c.y) << c.w;
    EXPECT_EQ(out.z, c.z) << c.w;
  }
  m.m[15] = 1;
  m.m[3] = 1;  // w = x + 1 = 2
  typename F::Vec inPlace = p;
  // w has to come from the original x. Had x already been replaced by 11, w would be 12 rather
  // than 2.
  F::transform(&inPlace, &m, &inPlace);
  EXPECT_EQ(inPlace.x, 5.5);
  EXPECT_EQ(inPlace.y, 11);
  EXPECT_EQ(inPlace.z, 16.5);
}

TEST(Det2, CrossDifference) {
  // 3 * 7 - 2 * 5 = 11; the four arguments are the matrix in row order.
  EXPECT_EQ(det2(3, 2, 5, 7), 11.0f);
  EXPECT_EQ(det2d(3, 2, 5, 7), 11.0);
  EXPECT_PRED2(sameBits, det2(0, 0, 0, -1), -0.0f);  // -0 - +0
  EXPECT_PRED2(sameBits, det2d(0, 0, -1, 0), 0.0);   // +0 - -0
}

// On ordinary inputs the double twins differ from the single ones only by rounding.
TEST(MatTwins, DoubleAgreesWithSingleWithinItsTolerance) {
  const float values[16] = {0.5f,  -0.25f, 0.75f, 0.1f, 0.3f,  0.9f,   -0.4f, 0.2f,
                            -0.6f, 0.15f,  0.8f,  0.3f, 0.05f, -0.35f, 0.45f, 1.0f};
  Mat3 f3;
  Mat3d d3;
  Mat4 f4;
  Mat4d d4;
  for (int i = 0; i < 16; ++i) {
    f4.m[i] = values[i];
    // The double matrix receives the float's exact value, not the decimal literal, so any
    // difference between the twins comes from the arithmetic and not from the inputs.
    d4.m[i] = values[i];
  }
  const float values3[9] = {0.5f, -0.25f, 0.75f, 0.1f, 0.9f, -0.4f, -0.6f, 0.15f, 0.8f};
  for (int i = 0; i < 9; ++i) {
    f3.m[i] = values3[i];
    d3.m[i] = values3[i];
  }
  EXPECT_NEAR(mat3Determinant(&f3), mat3dDeterminant(&d3), 1e-6);
  EXPECT_NEAR(mat4Determinant(&f4), mat4dDeterminant(&d4), 1e-6);
  Mat3 f3inv;
  Mat3d d3inv;
  mat3Invert(&f3, &f3inv);
  mat3dInvert(&d3, &d3inv);
  Mat4 f4inv, f4sq;
  Mat4d d4inv, d4sq;
  mat4Invert(&f4, &f4inv);
  mat4dInvert(&d4, &d4inv);
  mat4Multiply(&f4, &f4, &f4sq);
  mat4dMultiply(&d4, &d4, &d4sq);
  for (int i = 0; i < 9; ++i) {
    // The relative part covers elements larger than 1, and the absolute part keeps the bound from
    // vanishing for elements near zero.
    EXPECT_NEAR(f3inv.m[i], d3inv.m[i], 1e-5 * std::fabs(d3inv.m[i]) + 1e-6) << i;
  }
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(f4inv.m[i], d4inv.m[i], 1e-5 * std::fabs(d4inv.m[i]) + 1e-6) << i;
    EXPECT_NEAR(f4sq.m[i], d4sq.m[i], 1e-6) << i;
  }
  const Vec3 p{0.3f, -0.7f, 0.2f};
  const Vec3d pd{p.x, p.y, p.z};
  Vec3 q;
  Vec3d qd;
  // Here w = 0.03 - 0.14 + 0.06 + 1 = 0.95, so the comparison includes the divide.
  mat4TransformPoint(&p, &f4, &q);
  mat4dTransformPoint(&pd, &d4, &qd);
  EXPECT_NEAR(q.x, qd.x, 1e-6);
  EXPECT_NEAR(q.y, qd.y, 1e-6);
  EXPECT_NEAR(q.z, qd.z, 1e-6);
}

}  // namespace
}  // namespace pellmora

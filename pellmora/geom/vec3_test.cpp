/*
 * Checks the vector functions in both precisions, mostly against exact expected values, so that a
 * changed order of rounding or a lost sign of zero shows up as a failure. Behaviour shared by the
 * twins is written once as a typed test, which reaches the functions through a family struct and
 * compares components with expectVec. Behaviour that depends on the width, such as tolerances,
 * overflow and unclamped arc cosines, has tests of its own for each precision. The last tests use
 * tolerances instead: one converts angles to a direction and back, the other runs both twins on
 * the same inputs. The tests share no mutable state and can run in any order.
 */
#include "pellmora/geom/vec3.h"

#include <gtest/gtest.h>

#include "pellmora/testing/same_bits.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace pellmora {
namespace {

// One object serves the float and the double comparisons. EXPECT_PRED2 deduces the type of its
// predicate, so an overload set could not be passed there.
constexpr const auto& sameBits = testing::sameFloatBits;

// The three expected values must have one common type or deduction of T fails, hence 0.0f or T(0)
// at the calls. The checks are non-fatal, so one run reports all the components that differ.
template <class V, class T>
void expectVec(const V& v, T x, T y, T z) {
  EXPECT_PRED2(sameBits, v.x, x) << "x";
  EXPECT_PRED2(sameBits, v.y, y) << "y";
  EXPECT_PRED2(sameBits, v.z, z) << "z";
}

// The named functions of one family, so a typed test reaches either twin.
struct SingleFamily {
  using V = Vec3;
  using T = float;
  // Each constant is a pointer to a free function. auto can deduce it because these names have a
  // single declaration; vec3At, overloaded on const, could not be held this way.
  static constexpr auto setLength = vec3SetLength;
  static constexpr auto normalize = vec3Normalize;
  static constexpr auto equal = vec3Equal;
  static constexpr auto lerp = vec3Lerp;
  static constexpr auto combine = vec3Combine;
  static constexpr auto triangleNormal = vec3TriangleNormal;
  static constexpr auto distance = vec3Distance;
  static constexpr auto angle = vec3Angle;
  static constexpr auto toHeadingPitch = vec3ToHeadingPitch;
  static constexpr auto fromHeadingPitch = vec3FromHeadingPitch;
};
// Must offer the same member names as SingleFamily, since the typed tests are compiled against
// both.
struct DoubleFamily {
  using V = Vec3d;
  using T = double;
  static constexpr auto setLength = vec3dSetLength;
  static constexpr auto normalize = vec3dNormalize;
  static constexpr auto equal = vec3dEqual;
  static constexpr auto lerp = vec3dLerp;
  static constexpr auto combine = vec3dCombine;
  static constexpr auto triangleNormal = vec3dTriangleNormal;
  static constexpr auto distance = vec3dDistance;
  static constexpr auto angle = vec3dAngle;
  static constexpr auto toHeadingPitch = vec3dToHeadingPitch;
  static constexpr auto fromHeadingPitch = vec3dFromHeadingPitch;
};

template <class F>
class VecFamilyTest : public ::testing::Test {};
using Families = ::testing::Types<SingleFamily, DoubleFamily>;
// Each TYPED_TEST body below is compiled and run once per family, with TypeParam naming the
// struct.
TYPED_TEST_SUITE(VecFamilyTest, Families);

TEST(Vec3At, IndexesComponentsInOrder) {
  Vec3 v{1, 2, 3};
  vec3At(&v, 1) = 5;
  EXPECT_EQ(vec3At(&v, 0), 1);
  EXPECT_EQ(v.y, 5);
  EXPECT_EQ(vec3At(&v, 2), 3);
  // A const vector selects the overload that returns the component by value, so it can be read but
  // not assigned.
  const Vec3d d{4, 5, 6};
  EXPECT_EQ(vec3dAt(&d, 0), 4);
  EXPECT_EQ(vec3dAt(&d, 2), 6);
}

TYPED_TEST(VecFamilyTest, SetLengthScalesExactly) {
  using V = typename TypeParam::V;
  using T = typename TypeParam::T;
  // The length is 5, so a length of 10 doubles each component. Whole numbers of this size are
  // exact in both widths.
  V v{3, 0, 4};
  TypeParam::setLength(&v, T(10));
  expectVec(v, T(6), T(0), T(8));
  V unit{0, -2, 0};
  TypeParam::normalize(&unit);
  expectVec(unit, T(0), T(-1), T(0));
}

TYPED_TEST(VecFamilyTest, ZeroLengthIsLeftAlone) {
  using V = typename TypeParam::V;
  using T = typename TypeParam::T;
  V zero{0, 0, 0};
  TypeParam::normalize(&zero);
  expectVec(zero, T(0), T(0), T(0));
  // Scaling by 5 / 0 would turn the zeros into NaN. The vector must come back untouched, the sign
  // of its -0 included.
  V negZero{T(-0.0), 0, 0};
  TypeParam::setLength(&negZero, T(5));
  expectVec(negZero, T(-0.0), T(0), T(0));
}

TYPED_TEST(VecFamilyTest, NanComponentSpreadsToAll) {
  using V = typename TypeParam::V;
  using T = typename TypeParam::T;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  // The NaN makes the length NaN, which does not equal zero, so the scaling is not skipped and the
  // ordinary components 1 and 2 become NaN too.
  V v{1, nan, 2};
  TypeParam::setLength(&v, T(3));
  expectVec(v, nan, nan, nan);
}

// The square of a tiny component underflows and that of a huge one overflows in
// single precision; double precision handles both.
TEST(Vec3Normalize, SquaresLeavingSinglePrecisionRange) {
  // The square, 1e-60, becomes 0 in float, so the length computes to zero and the vector keeps its
  // value instead of becoming (1, 0, 0).
  Vec3 tiny{1e-30f, 0, 0};
  vec3Normalize(&tiny);
  expectVec(tiny, 1e-30f, 0.0f, 0.0f);

  // The square, 1e40, becomes infinity in float, and scaling by 1 / infinity gives zeros.
  Vec3 huge{1e20f, 0, 0};
  vec3Normalize(&huge);
  expectVec(huge, 0.0f, 0.0f, 0.0f);

  Vec3d hugeD{1e20, 0, 0};
  vec3dNormalize(&hugeD);
  expectVec(hugeD, 1.0, 0.0, 0.0);
}

// The rows just past the tolerance step up in x and down in z, so whichever way the difference is
// taken, a missing absolute value would let one of them pass as equal.
TEST(Vec3Equal, AbsoluteToleranceOfSinglePrecision) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vec3 a, b;
    int expected;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 1},
      // The float nearest 1e-6 lies just below the double constant.
      {{0, 0, 0}, {1e-6f, 0, 0}, 1},
      {{0, 0, 0}, {0, -1e-6f, 0}, 1},
      {{0, 0, 0}, {std::nextafter(1e-6f, 1.0f), 0, 0}, 0},
      {{0, 0, 0}, {0, 0, std::nextafter(-1e-6f, -1.0f)}, 0},
      // One single-precision step at 1e6 is far beyond an absolute 1e-6.
      {{1e6f, 0, 0}, {1e6f + 0.0625f, 0, 0}, 0},
      {{0, nan, 0}, {0, nan, 0}, 0},
      {{0, 0, nan}, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vec3Equal(&c.a, &c.b), c.expected) << c.b.x << " " << c.b.y << " " << c.b.z;
  }
}

// The 1e-15 row would give 1 under the single-precision tolerance, so it also shows that the twins
// do not share one.
TEST(Vec3Equal, AbsoluteToleranceOfDoublePrecision) {
  struct Case {
    Vec3d a, b;
    int expected;
  } cases[] = {
      {{0, 0, 0}, {9e-16, 0, 0}, 1},
      {{0, 0, 0}, {0, 1e-15, 0}, 0},  // strictly less than the tolerance
      {{0, 0, 0}, {1e-6, 0, 0}, 0},
      {{1, 2, 3}, {1, 2, 3}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vec3dEqual(&c.a, &c.b), c.expected) << c.b.x << " " << c.b.y;
  }
}

TYPED_TEST(VecFamilyTest, LerpExtrapolatesAndMayWriteIntoAnInput) {
  using V = typename TypeParam::V;
  using T = typename TypeParam::T;
  const V a{0, 0, 0};
  V b{1, 2, 3};
  V out;
  // With t = 2 the result lies beyond b; a clamped t would give (1, 2, 3).
  TypeParam::lerp(&a, &b, T(2), &out);
  expectVec(out, T(2), T(4), T(6));
  TypeParam::lerp(&a, &b, T(0.5), &b);
  expectVec(b, T(0.5), T(1), T(1.5));
}

TYPED_TEST(VecFamilyTest, CombineWeightsEachInput) {
  using V = typename TypeParam::V;
  using T = typename TypeParam::T;
  V a{1, 2, 3};
  const V b{10, 20, 30};
  // For x, 2 * 1 - 0.5 * 10 = -3. The result goes over the first input, so each component must be
  // read before it is replaced.
  TypeParam::combine(&a, &b, &a, T(2), T(-0.5));
  expectVec(a, T(-3), T(-6), T(-9));
}

TYPED_TEST(VecFamilyTest, TriangleNormal) {
  using V = typename TypeParam::V;
  using T = typename TypeParam::T;
  const V p0{0, 0, 0};
  const V p1{1, 0, 0};
  const V p2{0, 1, 0};
  V out;
  TypeParam::triangleNormal(&p0, &p1, &p2, &out);
  expectVec(out, T(0), T(0), T(1));
  // Swapping two corners reverses the winding and so the sign of the normal.
  TypeParam::triangleNormal(&p0, &p2, &p1, &out);
  expectVec(out, T(0), T(0), T(-1));
  // All three points lie on the x axis, so the cross product is zero and normalising leaves it so.
  const V far{3, 0, 0};
  TypeParam::triangleNormal(&p0, &p1, &far, &out);
  expectVec(out, T(0), T(0), T(0));
  // Both edges are taken before the output is written.
  V q0{0, 0, 5};
  const V q1{0, 2, 5};
  const V q2{3, 0, 5};
  // The edges are (0, 2, 0) and (3, 0, 0), and z of their cross product is 0 * 0 - 2 * 3 = -6,
  // which normalises to -1.
  TypeParam::triangleNormal(&q0, &q1, &q2, &q0);
  expectVec(q0, T(0), T(0), T(-1));
}

TYPED_TEST(VecFamilyTest, Distance) {
  using V = typename TypeParam::V;
  using T = typename TypeParam::T;
  const V a{1, 2, 3};
  const V b{4, 6, 3};
  // The differences are 3, 4 and 0, giving exactly 5.
  EXPECT_PRED2(sameBits, TypeParam::distance(&a, &b), T(5));
  EXPECT_PRED2(sameBits, TypeParam::distance(&a, &a), T(0));
}

TYPED_TEST(VecFamilyTest, AngleOfZeroVectorIsQuarterTurn) {
  using V = typename TypeParam::V;
  using T = typename TypeParam::T;
  const V zero{0, 0, 0};
  const V v{1, 2, 3};
  EXPECT_PRED2(sameBits, TypeParam::angle(&zero, &v), static_cast<T>(std::acos(0.0)));
  // The lengths differ from each other on purpose of the check: without normalising, the dot
  // product would be -2 and its arc cosine NaN instead of pi.
  const V x{2, 0, 0};
  const V negX{-1, 0, 0};
  EXPECT_PRED2(sameBits, TypeParam::angle(&x, &negX), static_cast<T>(std::numbers::pi));
}

// Normalised in single precision, (5, 5, 0) has components just above sqrt(1/2),
// so its dot product with itself rounds above 1; in double it lands just below.
TEST(Vec3Angle, UnclampedDotProductOfTheSameVector) {
  const Vec3 v{5, 5, 0};
  EXPECT_TRUE(std::isnan(vec3Angle(&v, &v)));
  const Vec3d d{5, 5, 0};
  const double angle = vec3dAngle(&d, &d);
  // Near 1 the arc cosine of 1 - d is about sqrt(2d), so a dot product only 2.2e-16 short of 1
  // already gives an angle near 2.1e-8.
  EXPECT_GT(angle, 2.0e-8);
  EXPECT_LT(angle, 2.2e-8);
}

// The arc cosine covers only [0, pi], so a negative x takes the other half turn: (-1, 0, 0) gives
// 2pi - pi/2 = 3pi/2. Level directions have pitch -0 because the pitch has the opposite sign to y.
// For the zero vector the quotient is 0 / 1, whose arc cosine is pi/2.
TEST(Vec3ToHeadingPitch, Directions) {
  const double pi = std::numbers::pi;
  struct Case {
    Vec3 v;
    float heading, pitch;
  } cases[] = {
      {{0, 0, 1}, 0.0f, -0.0f},
      {{1, 0, 0}, float(pi / 2), -0.0f},
      {{-1, 0, 0}, float(3 * pi / 2), -0.0f},
      {{0, 0, -1}, float(pi), -0.0f},
      {{0, 1, 0}, 0.0f, float(-pi / 2)},
      {{0, -1, 0}, 0.0f, float(pi / 2)},
      {{0, 0, 0}, float(pi / 2), -0.0f},
      {{-0.0f, 0, 2}, 0.0f, -0.0f},  // -0 does not count as negative x
      // The cosine of the stored pitch is narrowed before the quotient: formed in
      // double instead, these headings would come out one step off, or (0, 2, 4)
      // would not be exactly 0.
      {{3, 5, 6}, 0x1.dac674p-2f, -0x1.47f28ap-1f},
      {{0, 2, 4}, 0.0f, -0x1.dac67p-2f},
      {{-1, -5, -6}, 0x1.a7435p+1f, 0x1.6042cp-1f},
  };
  for (const Case& c : cases) {
    // 99 lies outside both result ranges, so an output that is never written fails the comparison.
    float heading = 99, pitch = 99;
    vec3ToHeadingPitch(&c.v, &heading, &pitch);
    EXPECT_PRED2(sameBits, heading, c.heading) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_PRED2(sameBits, pitch, c.pitch) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
}

// Normalised in single precision, (0, -5, -5) has z just beyond -sqrt(1/2); over the
// cosine of the stored pitch the quotient lies below -1 and the arc cosine is NaN.
TEST(Vec3ToHeadingPitch, UnclampedQuotientGivesNanHeading) {
  const Vec3 v{0, -5, -5};
  float heading = 0, pitch = 0;
  vec3ToHeadingPitch(&v, &heading, &pitch);
  EXPECT_TRUE(std::isnan(heading));
  // The square root, the reciprocal and the product are rounded to float one after another;
  // dividing 5 by the root directly could round to a different last bit.
  const float component = 5.0f * (1.0f / float(std::sqrt(50.0)));
  EXPECT_PRED2(sameBits, pitch, float(std::asin(double(component))));
  EXPECT_GT(pitch, float(std::numbers::pi / 4));
}

TEST(Vec3dToHeadingPitch, Directions) {
  const double pi = std::numbers::pi;
  struct Case {
    Vec3d v;
    double heading, pitch;
  } cases[] = {
      {{0, 0, 1}, 0.0, -0.0},    {{1, 0, 0}, pi / 2, -0.0}, {{-1, 0, 0}, 3 * pi / 2, -0.0},
      {{0, 0, -1}, pi, -0.0},    {{0, 1, 0}, 0.0, -pi / 2}, {{0, -1, 0}, 0.0, pi / 2},
      {{0, 0, 0}, pi / 2, -0.0},
  };
  for (const Case& c : cases) {
    double heading = 99, pitch = 99;
    vec3dToHeadingPitch(&c.v, &heading, &pitch);
    EXPECT_PRED2(sameBits, heading, c.heading) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_PRED2(sameBits, pitch, c.pitch) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
}

// A heading of a quarter turn rounded to single precision lies just past pi/2,
// so the cosine is a small negative number rather than zero.
TEST(Vec3FromHeadingPitch, QuarterTurns) {
  const float quarter = float(std::numbers::pi / 2);
  const float residue = float(std::cos(double(quarter)));
  EXPECT_LT(residue, -4.3e-8f);
  EXPECT_GT(residue, -4.5e-8f);
  Vec3 out;
  // x is sin h * cos 0 = 1, y is -sin 0 = -0, and z is the residue itself.
  vec3FromHeadingPitch(quarter, 0, &out);
  expectVec(out, 1.0f, -0.0f, residue);
  // Here the residue is the cosine of the pitch, so x is 0 times a small negative number, which is
  // -0.
  vec3FromHeadingPitch(0, quarter, &out);
  expectVec(out, -0.0f, -1.0f, residue);
  vec3FromHeadingPitch(0, 0, &out);
  expectVec(out, 0.0f, -0.0f, 1.0f);
}

TYPED_TEST(VecFamilyTest, HeadingPitchRoundTrip) {
  using V = typename TypeParam::V;
  using T = typename TypeParam::T;
  const T tol = std::is_same_v<T, float> ? T(2e-6) : T(1e-13);  // a few roundings near 1
  // Angles outside the result ranges would not return unchanged: a heading of 7 would come back as
  // about 0.717. The headings 4.0 and 6.0 exceed pi and so give a negative x. None is close to 0
  // or pi, where the arc cosine magnifies rounding.
  const T angles[][2] = {{0.5, 0.25}, {2.5, -1.0}, {4.0, 1.2}, {6.0, -0.1}};
  for (const auto& hp : angles) {
    V dir;
    TypeParam::fromHeadingPitch(hp[0], hp[1], &dir);
    T heading, pitch;
    TypeParam::toHeadingPitch(&dir, &heading, &pitch);
    EXPECT_NEAR(heading, hp[0], tol);
    EXPECT_NEAR(pitch, hp[1], tol);
  }
}

// On ordinary inputs the double twin differs from the single one only by rounding.
TEST(VecTwins, DoubleAgreesWithSingleWithinItsTolerance) {
  const float inputs[][6] = {
      {0.25f, -0.5f, 0.75f, 0.125f, 0.5f, -0.25f},
      {0.3f, 0.1f, -0.7f, -0.2f, 0.9f, 0.4f},
      {1.5f, 0.25f, 0.6f, 0.2f, -0.1f, 1.1f},
  };
  for (const auto& in : inputs) {
    const Vec3 a{in[0], in[1], in[2]};
    const Vec3 b{in[3], in[4], in[5]};
    // Widened from the stored floats, not from the decimal literals, so both twins start from
    // identical numbers.
    const Vec3d ad{a.x, a.y, a.z};
    const Vec3d bd{b.x, b.y, b.z};
    auto close = [](const Vec3& f, const Vec3d& d) {
      EXPECT_NEAR(f.x, d.x, 1e-6);
      EXPECT_NEAR(f.y, d.y, 1e-6);
      EXPECT_NEAR(f.z, d.z, 1e-6);
    };
    // Setting the length works in place, so each twin gets a copy and the inputs stay intact for
    // the later calls.
    Vec3 f = a;
    Vec3d d = ad;
    vec3SetLength(&f, 0.7f);
    vec3dSetLength(&d, double(0.7f));
    close(f, d);
    vec3Lerp(&a, &b, 0.3f, &f);
    vec3dLerp(&ad, &bd, double(0.3f), &d);
    close(f, d);
    vec3Combine(&a, &b, &f, 0.6f, -1.5f);
    // The double 0.6 differs from 0.6f by about 2.4e-8, which stays well inside the tolerance
    // after multiplying by components of at most 1.5.
    vec3dCombine(&ad, &bd, &d, 0.6, -1.5);
    close(f, d);
    const Vec3 origin{0.5f, 0.5f, 0.5f};
    const Vec3d originD{0.5, 0.5, 0.5};
    vec3TriangleNormal(&origin, &a, &b, &f);
    vec3dTriangleNormal(&originD, &ad, &bd, &d);
    close(f, d);
    EXPECT_NEAR(vec3Distance(&a, &b), vec3dDistance(&ad, &bd), 1e-6);
    EXPECT_NEAR(vec3Angle(&a, &b), vec3dAngle(&ad, &bd), 1e-6);
    float h, p;
    double hd, pd;
    vec3ToHeadingPitch(&a, &h, &p);
    vec3dToHeadingPitch(&ad, &hd, &pd);
    EXPECT_NEAR(h, hd, 1e-6);
    EXPECT_NEAR(p, pd, 1e-6);
    // The first two components of a serve here simply as angles in radians.
    vec3FromHeadingPitch(a.x, a.y, &f);
    vec3dFromHeadingPitch(a.x, a.y, &d);
    close(f, d);
  }
}

}  // namespace
}  // namespace pellmora

/*
 * Checks the conversions between heading, pitch, bank and matrices in three ways: against the
 * transposed Euler matrices, against pinned float bits, and by round trips through
 * mat4SetHpbRotation and mat4GetHpb. Matrices start from marked(), so an element that a setter
 * fails to write, or writes by mistake, shows up. The remaining cases cover the poles, clamping,
 * NaN and the plain element readers.
 */
#include "pellmora/rotation/decompose.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "pellmora/rotation/euler.h"

namespace pellmora {
namespace {

constexpr double PI = 3.141592653589793;

// Comparing bits tells -0.0f from 0.0f, which == on floats treats as equal.
std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

// A transform whose every element is distinct, to see what gets replaced.
Mat4 marked() {
  Mat4 m;
  // Values run from 100 to 115, far outside the [-1, 1] of a rotation element, so a leftover
  // cannot pass for a result.
  for (int n = 0; n < 16; ++n) m.m[n] = 100.0f + static_cast<float>(n);
  return m;
}

// The block of m must be the transpose of the Euler matrix of the triple.
void expectTransposeOfEuler(const Mat4& m, const Vec3d& hpb, int order, double tol) {
  // The order travels as a float in the fourth member, and the angles are narrowed because
  // EulerAngles is filled with floats here.
  const EulerAngles e{static_cast<float>(hpb.x), static_cast<float>(hpb.y),
                      static_cast<float>(hpb.z), static_cast<float>(order)};
  HMatrix h;
  eulerToMatrix(&e, &h);
  // The indexes are swapped on the right: h is for column vectors, m for row vectors.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[4 * r + c], h.m[c][r], tol) << r << "," << c;
}

TEST(Mat4SetHpbRotation, IsTheTransposedEulerMatrixAndKeepsRowAndColumn3) {
  struct Case {
    void (*set)(const Vec3d*, Mat4*);
    int order;
  };
  // Each setter is paired with the Euler order whose matrix is its transpose.
  const Case cases[] = {{mat4SetHpbRotation, EULER_YXZ_ROTATING},
                        {mat4SetHpbRotationReverse, EULER_YXZ_STATIC}};
  const Vec3d triples[] = {{0.3, 0.4, 0.5}, {-2.1, 1.2, 2.9}, {1.0, -0.6, -1.7}};
  for (const Case& c : cases) {
    for (const Vec3d& hpb : triples) {
      Mat4 m = marked();
      c.set(&hpb, &m);
      expectTransposeOfEuler(m, hpb, c.order, 3e-7);
      // Column 3 and row 3 must keep their marks exactly, so no tolerance is used.
      for (int n : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m.m[n], 100.0f + static_cast<float>(n));
    }
  }
}

TEST(Mat4SetHpbRotation, HeadingAloneIsTheHeadingMatrixExactly) {
  const Vec3d hpb{0.3, 0, 0};
  const auto ch = static_cast<float>(std::cos(0.3)), sh = static_cast<float>(std::sin(0.3));
  const float want[9] = {ch, 0, -sh, 0, 1, 0, sh, 0, ch};
  // With pitch and bank zero the other two factors are identities, so both product orders must
  // give the same block. The bit comparison also requires the zeros to be positive, although the
  // factors contain -0.0f from negated sines.
  for (auto set : {mat4SetHpbRotation, mat4SetHpbRotationReverse}) {
    Mat4 m = marked();
    set(&hpb, &m);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(bits(m.m[4 * r + c]), bits(want[3 * r + c]));
  }
}

// Pinned results, computed apart from this code with float products summed
// left to right onto a zeroed element.
TEST(Mat4SetHpbRotation, GoldenBits) {
  const Vec3d hpb{0.3, 0.4, 0.5};
  // Elements 4 and 8 agree in the two tables: they are cos(pitch) * cos(bank) and cos(pitch) *
  // cos(heading) whichever way the product runs.
  const std::uint32_t forward[9] = {0x3f64c04f, 0x3ee216cc, 0xbda5db60, 0xbeb6cb48, 0x3f4eed36,
                                    0x3eefb313, 0x3e8b5cc5, 0xbec761d7, 0x3f6142a5};
  const std::uint32_t reverse[9] = {0x3f4880b5, 0x3f0f1b01, 0xbe8b5cc5, 0xbee216cc, 0x3f4eed36,
                                    0x3ec761d7, 0x3ee01a78, 0xbe3d3d0c, 0x3f6142a5};
  Mat4 f = marked(), r = marked();
  mat4SetHpbRotation(&hpb, &f);
  mat4SetHpbRotationReverse(&hpb, &r);
  for (int n = 0; n < 9; ++n) {
    // Maps a 3x3 index to the 4x4 layout: n = 5 is row 1, column 2, which is element 6.
    EXPECT_EQ(bits(f.m[4 * (n / 3) + n % 3]), forward[n]) << n;
    EXPECT_EQ(bits(r.m[4 * (n / 3) + n % 3]), reverse[n]) << n;
  }
  Vec3d back;
  // Only the forward matrix is read back, since mat4GetHpb assumes that product order. The trip is
  // not bit exact: pitch returns slightly low.
  mat4GetHpb(&f, &back);
  EXPECT_EQ(bits(static_cast<float>(back.x)), 0x3e99999au);  // 0.3f
  EXPECT_EQ(bits(static_cast<float>(back.y)), 0x3eccccccu);  // one ulp below 0.4f
  EXPECT_EQ(bits(static_cast<float>(back.z)), 0x3f000000u);  // 0.5f
}

TEST(Mat4GetHpb, RecoversTheTripleAwayFromThePoles) {
  // Pitches stay within pi/2 and headings and banks within pi of zero, the range mat3ToHpb returns
  // away from the poles; a triple outside it would come back as other angles for the same
  // rotation.
  const Vec3d triples[] = {{0.3, 0.4, 0.5},   {-2.1, 1.2, 2.9}, {1.0, -0.6, -1.7},
                           {3.0, -1.5, -3.0}, {0, 0, 0},        {-0.01, 0.02, 0.03}};
  for (const Vec3d& hpb : triples) {
    Mat4 m = marked();
    mat4SetHpbRotation(&hpb, &m);
    Vec3d back;
    mat4GetHpb(&m, &back);
    // Pitch 1.5 multiplies the rounding of the block by 1 / cos(1.5), about 14.
    const double tol = std::fabs(hpb.y) > 1.4 ? 2e-6 : 4e-7;
    EXPECT_NEAR(back.x, hpb.x, tol);
    EXPECT_NEAR(back.y, hpb.y, tol);
    EXPECT_NEAR(back.z, hpb.z, tol);
  }
}

TEST(Mat4GetHpb, PolesTurnHeadingAndBankByPi) {
  // Rounded to float, pi/2 lands just above the true value, so its cosine is about -4.4e-8 and
  // both quotients in mat3ToHpb change sign.
  for (double pitch : {PI / 2, -PI / 2}) {
    const Vec3d hpb{0.3, pitch, 0.5};
    Mat4 m = marked();
    mat4SetHpbRotation(&hpb, &m);
    Vec3d back;
    mat4GetHpb(&m, &back);
    EXPECT_NEAR(back.x, 0.3 - PI, 1e-6);
    // Exact, because the sine narrows to +-1 and asin then gives +-pi/2, rounded to float.
    EXPECT_EQ(back.y, static_cast<double>(static_cast<float>(pitch)));
    EXPECT_NEAR(back.z, 0.5 - PI, 1e-6);
  }
}

TEST(Mat3ToHpb, IdentityClampAndNaN) {
  float a[3];
  const Mat3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  mat3ToHpb(a, &identity);
  EXPECT_EQ(bits(a[0]), bits(0.0f));
  // Pitch is asin(-e[7]), and negating a zero element gives -0.0f, which asin keeps.
  EXPECT_EQ(bits(a[1]), bits(-0.0f));
  EXPECT_EQ(bits(a[2]), bits(0.0f));

  // m[2][1] beyond 1 clamps to a pole; c < 0 there turns heading and bank to -pi.
  const Mat3 scaled{{1, 0, 0, 0, 1, 0, 0, 1.5f, 1}};
  mat3ToHpb(a, &scaled);
  EXPECT_EQ(bits(a[1]), bits(static_cast<float>(-PI / 2)));
  // Here e[6] / c is 0 / negative = -0.0 and e[8] / c is negative, and atan2(-0.0, negative) is
  // -pi rather than pi.
  EXPECT_EQ(bits(a[0]), bits(static_cast<float>(-PI)));
  EXPECT_EQ(bits(a[2]), bits(static_cast<float>(-PI)));
  const Mat3 low{{1, 0, 0, 0, 1, 0, 0, -7, 1}};
  mat3ToHpb(a, &low);
  EXPECT_EQ(bits(a[1]), bits(static_cast<float>(PI / 2)));

  const Mat3 nan{{1, 0, 0, 0, 1, 0, 0, std::numeric_limits<float>::quiet_NaN(), 1}};
  mat3ToHpb(a, &nan);
  // The NaN enters through the pitch alone and spreads to heading and bank through its cosine.
  EXPECT_TRUE(std::isnan(a[0]) && std::isnan(a[1]) && std::isnan(a[2]));
}

TEST(Mat4Parts, TranslationAndScaleAreWidenedElements) {
  Mat4 m = marked();
  m.m[12] = 0.1f;
  m.m[13] = -2.5f;
  m.m[14] = 1e30f;
  Vec3d t;
  mat4GetTranslation(&m, &t);
  // Widening keeps the float's rounding, so the expected value is the widened 0.1f and not the
  // double 0.1.
  EXPECT_EQ(t.x, static_cast<double>(0.1f));
  EXPECT_EQ(t.y, -2.5);
  EXPECT_EQ(t.z, static_cast<double>(1e30f));

  // No rotation is taken out: a heading shows up in the "scale".
  const Vec3d hpb{0.3, 0, 0};
  mat4SetHpbRotation(&hpb, &m);
  Vec3d s;
  mat4GetScale(&m, &s);
  const auto ch = static_cast<float>(std::cos(0.3));
  // cos(0.3) is about 0.955, in x and z only, as heading leaves the y axis fixed.
  EXPECT_EQ(s.x, static_cast<double>(ch));
  EXPECT_EQ(s.y, 1.0);
  EXPECT_EQ(s.z, static_cast<double>(ch));
}

}  // namespace
}  // namespace pellmora

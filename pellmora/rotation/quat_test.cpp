#include "pellmora/rotation/quat.h"
#include "pellmora/testing/same_bits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pellmora {
namespace {

constexpr double PI = 3.141592653589793;

using testing::sameBits;

std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

void expectQuatNear(const Quat& got, const Quat& want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_NEAR(got.w, want.w, tol);
}

// Unit quaternions reaching every branch of mat3ToQuat: positive trace, and
// the largest diagonal element in X, Y and Z.
Quat unitSample(int n) {
  const Quat raw[] = {
      {0.1f, 0.2f, 0.3f, 0.9f},   {0.9f, 0.2f, -0.3f, 0.1f}, {-0.2f, 0.95f, 0.1f, 0.05f},
      {0.3f, -0.1f, 0.9f, -0.2f}, {0.5f, 0.5f, 0.5f, -0.5f}, {0.0f, 0.0f, 0.0f, 1.0f},
  };
  Quat q;
  quatNormalize(&raw[n], &q);
  return q;
}
constexpr int UNIT_SAMPLES = 6;

TEST(QuatNormalize, ZeroAndScaledIdentityGiveTheIdentityExactly) {
  const Quat identity{0, 0, 0, 1};
  for (const Quat in : {Quat{0, 0, 0, 0}, Quat{0, 0, 0, 2}, Quat{-0.0f, 0, -0.0f, 0}}) {
    Quat out;
    quatNormalize(&in, &out);
    EXPECT_TRUE(sameBits(out, identity));
  }
  Quat q{3, 0, 4, 0};
  quatNormalize(&q, &q);  // in place
  EXPECT_TRUE(sameBits(q, Quat{0.6f, 0, 0.8f, 0}));
  const Quat nan{std::numeric_limits<float>::quiet_NaN(), 0, 0, 1};
  quatNormalize(&nan, &q);
  EXPECT_TRUE(std::isnan(q.x) && std::isnan(q.w));
}

TEST(QuatMultiply, HamiltonProductAndIdentity) {
  const Quat i{1, 0, 0, 0}, j{0, 1, 0, 0}, one{0, 0, 0, 1};
  Quat k;
  quatMultiply(&i, &j, &k);
  EXPECT_TRUE(sameBits(k, Quat{0, 0, 1, 0}));
  quatMultiply(&j, &i, &k);
  EXPECT_TRUE(sameBits(k, Quat{0, 0, -1, 0}));

  const Quat q{0.1f, -0.2f, 0.3f, 0.9f};
  Quat out;
  quatMultiply(&one, &q, &out);
  EXPECT_TRUE(sameBits(out, q));
  quatMultiply(&q, &one, &out);
  EXPECT_TRUE(sameBits(out, q));
}

TEST(QuatMultiply, OutputMayBeEitherInput) {
  const Quat a{0.1f, -0.2f, 0.3f, 0.9f}, b{-0.5f, 0.4f, 0.7f, 0.3f};
  Quat want;
  quatMultiply(&a, &b, &want);
  Quat left = a;
  quatMultiply(&left, &b, &left);
  EXPECT_TRUE(sameBits(left, want));
  Quat right = b;
  quatMultiply(&a, &right, &right);
  EXPECT_TRUE(sameBits(right, want));
  Quat both = a, square;
  quatMultiply(&a, &a, &square);
  quatMultiply(&both, &both, &both);
  EXPECT_TRUE(sameBits(both, square));
}

TEST(QuatInverse, DividesTheConjugateByTheSquaredNorm) {
  Quat q{1, 2, 3, 4};
  quatInverse(&q, &q);  // in place
  EXPECT_FLOAT_EQ(q.x, -1.0f / 30);
  EXPECT_FLOAT_EQ(q.y, -2.0f / 30);
  EXPECT_FLOAT_EQ(q.z, -3.0f / 30);
  EXPECT_FLOAT_EQ(q.w, 4.0f / 30);

  const Quat zero{0, 0, 0, 0};
  quatInverse(&zero, &q);
  EXPECT_TRUE(sameBits(q, Quat{-0.0f, -0.0f, -0.0f, 0.0f}));

  // A unit quaternion times its inverse is the identity.
  for (int n = 0; n < UNIT_SAMPLES; ++n) {
    const Quat u = unitSample(n);
    Quat inv, p;
    quatInverse(&u, &inv);
    quatMultiply(&u, &inv, &p);
    expectQuatNear(p, Quat{0, 0, 0, 1}, 2e-7);
  }
}

TEST(QuatToMat3, QuarterTurnAboutYAndDegenerateInputs) {
  const Vec3 yAxis{0, 1, 0};
  Quat q;
  axisAngleToQuat(static_cast<float>(PI / 2), &yAxis, &q);
  Mat3 m;
  quatToMat3(&q, &m);
  const float want[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  for (int n = 0; n < 9; ++n) EXPECT_NEAR(m.m[n], want[n], 2e-7) << n;

  const Quat zero{0, 0, 0, 0};
  quatToMat3(&zero, &m);
  EXPECT_TRUE(sameBits(m, Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));

  // A scaled quaternion gives the rotation of its normalised form.
  const Quat big{0.4f, 0.8f, 1.2f, 3.6f};  // 4 x (0.1, 0.2, 0.3, 0.9)
  const Quat small{0.1f, 0.2f, 0.3f, 0.9f};
  Mat3 a, b;
  quatToMat3(&big, &a);
  quatToMat3(&small, &b);
  for (int n = 0; n < 9; ++n) EXPECT_NEAR(a.m[n], b.m[n], 2e-7) << n;
}

TEST(QuatToMat3, MatchesTheEulerMatrixOfTheSameRotation) {
  for (int order : {EULER_YXZ_ROTATING, EULER_XYZ_STATIC, EULER_ZXZ_ROTATING}) {
    const EulerAngles e{0.7f, -0.4f, 1.9f, static_cast<float>(order)};
    Quat q;
    eulerToQuat(&e, &q);
    HMatrix h;
    eulerToMatrix(&e, &h);
    Mat3 m;
    quatToMat3(&q, &m);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[3 * r + c], h.m[r][c], 2.5e-7);
  }
}

TEST(Mat3ToQuat, ExactResultsOnEachBranch) {
  struct Case {
    Mat3 m;
    Quat want;
  };
  const Case cases[] = {
      {{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, {0, 0, 0, 1}},     // positive trace
      {{{1, 0, 0, 0, -1, 0, 0, 0, -1}}, {1, 0, 0, 0}},   // half turn about X
      {{{-1, 0, 0, 0, 1, 0, 0, 0, -1}}, {0, 1, 0, 0}},   // about Y
      {{{-1, 0, 0, 0, -1, 0, 0, 0, 1}}, {0, 0, 1, 0}},   // about Z
      {{{0, 0, 0, 0, 0, 0, 0, 0, 0}}, {0.5f, 0, 0, 0}},  // zero matrix
  };
  for (const Case& c : cases) {
    Quat q = testing::filledWithBytes<Quat>(0x7f);
    mat3ToQuat(&c.m, &q);
    EXPECT_TRUE(sameBits(q, c.want)) << q.x << " " << q.y << " " << q.z << " " << q.w;
  }
  // A tie between diagonal elements keeps the earlier axis.
  const Mat3 tie{{-1, 0, 0, 0, -1, 0, 0, 0, -1}};
  Quat q;
  mat3ToQuat(&tie, &q);
  EXPECT_EQ(q.x, static_cast<float>(std::sqrt(2.0)) * 0.5f);
  EXPECT_EQ(bits(q.y), 0u);
  EXPECT_EQ(bits(q.z), 0u);
}

// The two branches round differently on the way to the root: tr + 1 in
// float, but the off-trace bracket + 1 in double. Each case below gives a
// different last bit under the other rounding.
TEST(Mat3ToQuat, RootArgumentRoundingPerBranch) {
  const auto f = [](std::uint32_t u) { return std::bit_cast<float>(u); };
  Quat q;
  const Mat3 positive{{0.8f, 0, 0, 0, 0, 0, 0, 0, 0}};  // tr = 0.8
  mat3ToQuat(&positive, &q);
  EXPECT_EQ(bits(q.w), 0x3f2bbae2u);  // sqrt(float(1.8)) / 2; double sum gives ...e3
  EXPECT_EQ(bits(q.x) | bits(q.y) | bits(q.z), 0u);

  const float a = f(0x3e623c96), d = f(0xbf3006b0);  // 0.2209..., -0.6876...
  const Mat3 diagonal{{a, 0, 0, 0, d, 0, 0, 0, d}};
  mat3ToQuat(&diagonal, &q);
  EXPECT_EQ(bits(q.x), 0x3f4e3d8fu);  // float sum + 1 would give ...90
  EXPECT_EQ(bits(q.y) | bits(q.z) | bits(q.w), 0u);
}

TEST(Mat3ToQuat, InvertsQuatToMat3UpToSign) {
  for (int n = 0; n < UNIT_SAMPLES; ++n) {
    const Quat u = unitSample(n);
    Mat3 m;
    quatToMat3(&u, &m);
    Quat back;
    mat3ToQuat(&m, &back);
    const float sign =
        (back.x * u.x + back.y * u.y + back.z * u.z + back.w * u.w) < 0 ? -1.0f : 1.0f;
    expectQuatNear(Quat{back.x * sign, back.y * sign, back.z * sign, back.w * sign}, u, 4e-7);
  }
}

TEST(AxisAngle, RoundTripAndTurnsWithoutADirection) {
  const Vec3 yAxis{0, 1, 0};
  Quat q;
  axisAngleToQuat(static_cast<float>(PI / 2), &yAxis, &q);
  float angle = -1;
  Vec3 axis{9, 9, 9};
  quatToAxisAngle(&q, &angle, &axis);
  EXPECT_NEAR(angle, PI / 2, 2e-7);
  EXPECT_NEAR(axis.x, 0, 2.5e-7);  // about two ulps of 1
  EXPECT_NEAR(axis.y, 1, 2.5e-7);
  EXPECT_NEAR(axis.z, 0, 2.5e-7);

  // No rotation and a full turn: the angle is written, the axis left alone.
  const Quat none{0, 0, 0, 1}, full{0, 0, 0, -1};
  axis = Vec3{9, 8, 7};
  quatToAxisAngle(&none, &angle, &axis);
  EXPECT_EQ(bits(angle), bits(0.0f));
  EXPECT_TRUE(sameBits(axis, Vec3{9, 8, 7}));
  quatToAxisAngle(&full, &angle, &axis);
  EXPECT_EQ(angle, 2.0f * static_cast<float>(PI));
  EXPECT_TRUE(sameBits(axis, Vec3{9, 8, 7}));

  // The axis is not normalised on the way in.
  const Vec3 longAxis{0, 0, 2};
  axisAngleToQuat(1.0f, &longAxis, &q);
  EXPECT_EQ(q.z, 2.0f * static_cast<float>(std::sin(0.5)));
  EXPECT_EQ(q.w, static_cast<float>(std::cos(0.5)));
}

TEST(QuatAngleBetween, AngleAndAxisFromAToB) {
  const Vec3 zAxis{0, 0, 1};
  Quat a, b;
  axisAngleToQuat(0.5f, &zAxis, &a);
  axisAngleToQuat(1.25f, &zAxis, &b);
  Vec3 axis{};
  // The arc cosine multiplies the rounding of w by 2 / sin(0.375), about 5.4.
  EXPECT_NEAR(quatAngleBetween(&a, &b, &axis), 0.75, 1e-6);
  EXPECT_NEAR(axis.z, 1.0, 1e-6);
  EXPECT_NEAR(axis.x, 0.0, 1e-7);
  EXPECT_NEAR(quatAngleBetween(&b, &a, &axis), 0.75, 1e-6);
  EXPECT_NEAR(axis.z, -1.0, 1e-6);

  // Not folded: -b is the same orientation reached the long way round.
  const Quat negB{-b.x, -b.y, -b.z, -b.w};
  EXPECT_NEAR(quatAngleBetween(&a, &negB, &axis), 2 * PI - 0.75, 1e-6);
}

}  // namespace
}  // namespace pellmora

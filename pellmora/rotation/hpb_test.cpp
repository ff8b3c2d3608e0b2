/*
 * Checks the heading-pitch-bank rotations against known points within a tolerance, against each
 * other where two routines should reach one rotation, and against pinned bit patterns where the
 * rounding itself matters. The bits helpers compare representations, so -0 differs from +0, which
 * == would hide. Angle triples of different orders are compared through their matrices, built by
 * degreesMatrix and judged by expectSameRotation. The tests share no state.
 */
#include "pellmora/rotation/hpb.h"
#include "pellmora/testing/same_bits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace pellmora {
namespace {

constexpr double PI = 3.141592653589793;

std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}
std::uint64_t bits(double d) {
  return std::bit_cast<std::uint64_t>(d);
}

void expectVecNear(const Vec3& got, const Vec3& want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(HmatrixTransform, SumsEachRowLeftToRight) {
  HMatrix m{};
  // Floats near 1e8 are 8 apart, so the first 1 is lost in the sum and only the last survives.
  const float row0[4] = {1, 1e8f, -1e8f, 1};  // ((1 + 1e8) - 1e8) + 1 = 1; pairwise gives 0
  for (int c = 0; c < 4; ++c) {
    m.m[0][c] = row0[c];
    m.m[2][c] = static_cast<float>(c + 1);
  }
  const float ones[4] = {1, 1, 1, 1};
  float out[4];
  hmatrixTransform(&m, ones, out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[2], 10.0f);

  // Rows 1 and 3 are all +0: their products with negative components are -0,
  // and so is their sum, with no +0 from the zeroing added.
  const float v[4] = {-1, -2, -3, -4};
  hmatrixTransform(&m, v, out);
  EXPECT_EQ(bits(out[1]), bits(-0.0f));
  EXPECT_EQ(out[2], -30.0f);
  EXPECT_EQ(bits(out[3]), bits(-0.0f));

  // The result is formed before it is written, so out may be the input.
  float inPlace[4] = {-1, -2, -3, -4};
  hmatrixTransform(&m, inPlace, inPlace);
  EXPECT_TRUE(testing::sameBits(inPlace, out));
}

TEST(RotatePointAboutAxis, QuarterTurnsAndLongOrZeroAxes) {
  struct Case {
    float angle;
    Vec3 axis, point, want;
    double tol;
  };
  // Turning (1, 0, 0) about Y by t gives (cos t, 0, -sin t), hence (-0.6, 0, -0.8) at 126.87
  // degrees. The zero axis leaves no vector part in the quaternion, so its tolerance can be 0.
  const Case cases[] = {
      {90, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 5e-8},
      // A long axis changes the turn: 2 * atan2(2 sin 45, cos 45) = 126.87 deg.
      {90, {0, 2, 0}, {1, 0, 0}, {-0.6f, 0, -0.8f}, 2e-7},
      {90, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 5e-8},
      {37, {0, 0, 0}, {1, 2, 3}, {1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    Vec3 p = c.point;
    rotatePointAboutAxis(c.angle, &c.axis, &p);
    expectVecNear(p, c.want, c.tol);
  }
}

TEST(RotatePointByHpb, EachAngleTurnsAboutItsAxis) {
  struct Case {
    Vec3d hpb;
    Vec3 point, want;
    bool known;  // whether `want` is given
  };
  // Positive heading takes +Z to +X, positive pitch +Z to -Y and positive bank +X to +Y.
  const Case cases[] = {
      {{PI / 2, 0, 0}, {0, 0, 1}, {1, 0, 0}, true},
      {{0, PI / 2, 0}, {0, 0, 1}, {0, -1, 0}, true},
      {{0, 0, PI / 2}, {1, 0, 0}, {0, 1, 0}, true},
      {{0.4, -1.1, 2.3}, {0.5f, -2, 3}, {}, false},
  };
  for (const Case& c : cases) {
    Vec3 p = c.point;  // for the one routine
    Vec3 q = p;        // and for the other
    rotatePointByHpb(&c.hpb, &p);
    applyHpbToPoint(&c.hpb, &q);
    EXPECT_TRUE(testing::sameBits(p, q));
    // PI / 2 narrowed to float is off by about 4.4e-8, so a component meant to be 0 can miss by
    // that much.
    if (c.known) expectVecNear(p, c.want, 5e-8);

    // The inverse brings the point back.
    rotatePointByInverseHpb(&c.hpb, &p);
    expectVecNear(p, c.point, 1e-6);
  }
}

TEST(HpbToQuat, QuarterHeadingIsExactlyRootHalf) {
  const Vec3d hpb{PI / 2, 0, 0};
  Quat q;
  hpbToQuat(&hpb, &q);
  const auto s = static_cast<float>(std::sqrt(0.5));
  EXPECT_EQ(bits(q.x), bits(0.0f));
  EXPECT_EQ(bits(q.y), bits(s));
  EXPECT_EQ(bits(q.z), bits(0.0f));
  EXPECT_EQ(bits(q.w), bits(s));
}

TEST(HpbToAxisAngle, FullAngleInDegreesAndZeroAxisForNoTurn) {
  float angle = -1;
  // Start values that differ from the expected zeros show that the axis is written even without a
  // turn, where quatToAxisAngle leaves it alone.
  Vec3 axis{9, 9, 9};
  const Vec3d none{0, 0, 0};
  hpbToAxisAngle(&none, &angle, &axis);
  EXPECT_EQ(bits(angle), bits(0.0f));
  EXPECT_EQ(bits(axis.x) | bits(axis.y) | bits(axis.z), 0u);

  const Vec3d heading{PI / 2, 0, 0};
  hpbToAxisAngle(&heading, &angle, &axis);
  expectVecNear(axis, Vec3{0, 1, 0}, 2e-7);
  // Repeats the rounding steps: w as a float, its arc cosine narrowed to half, then doubling and
  // scaling in double with one last narrowing.
  const auto half =
      static_cast<float>(std::acos(static_cast<double>(static_cast<float>(std::sqrt(0.5)))));
  EXPECT_EQ(angle, static_cast<float>(2.0 * half * RAD_TO_DEG));
  EXPECT_NEAR(angle, 90.0, 1e-5);

  // The pair feeds straight back into rotatePointAboutAxis.
  const Vec3d hpb{0.4, -1.1, 2.3};
  hpbToAxisAngle(&hpb, &angle, &axis);
  Vec3 a{0.5f, -2, 3}, b{0.5f, -2, 3};
  rotatePointAboutAxis(angle, &axis, &a);
  rotatePointByHpb(&hpb, &b);
  expectVecNear(a, b, 2e-6);
}

// Angles in degrees of the given order, as a matrix, for comparing results.
HMatrix degreesMatrix(double x, double y, double z, int order) {
  const EulerAngles e{static_cast<float>(x * DEG_TO_RAD), static_cast<float>(y * DEG_TO_RAD),
                      static_cast<float>(z * DEG_TO_RAD), static_cast<float>(order)};
  HMatrix m;
  eulerToMatrix(&e, &m);
  return m;
}

// Several triples can give one rotation, such as (h, p, b) and (h + 180, 180 - p, b + 180) in
// heading, pitch and bank, so the 3x3 blocks are compared instead of the angles.
void expectSameRotation(const HMatrix& a, const HMatrix& b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-6) << r << "," << c;
}

TEST(DegreeConversions, KnownValues) {
  Vec3d out;
  const Vec3d hpb{30, 20, 10};
  // Turns about fixed Z, X and then Y form the same product R_Y * R_X * R_Z, so the angles return
  // in reverse order.
  hpbDegreesToZxy(&hpb, &out);
  EXPECT_NEAR(out.x, -10, 1e-4);
  EXPECT_NEAR(out.y, -20, 1e-4);
  EXPECT_NEAR(out.z, -30, 1e-4);

  const Vec3d heading{90, 0, 0};
  // A heading of 90 puts the middle angle of order 0 at a quarter turn, where the x and z turns
  // share an axis; both are expected to be 0.
  hpbDegreesToXyz(&heading, &out);
  EXPECT_NEAR(out.x, 0, 1e-4);
  EXPECT_NEAR(out.y, -90, 1e-4);
  EXPECT_NEAR(out.z, 0, 1e-4);

  const Vec3 yAxis{0, 1, 0};
  axisAngleToXyz(90, &yAxis, &out);
  EXPECT_NEAR(out.x, 0, 1e-4);
  EXPECT_NEAR(out.y, -90, 1e-4);
  EXPECT_NEAR(out.z, 0, 1e-4);

  // The negated degrees are the triple scaled in double from the float angle.
  const Vec3d zero{0, 0, 0};
  hpbDegreesToXyz(&zero, &out);
  EXPECT_EQ(bits(out.x), bits(-0.0));
  EXPECT_EQ(bits(out.y), bits(0.0));  // y = -0 from atan2, negated
  EXPECT_EQ(bits(out.z), bits(-0.0));
}

TEST(DegreeConversions, NegatedResultsDescribeTheSameRotation) {
  struct Case {
    void (*convert)(const Vec3d*, Vec3d*);
    int inOrder, outOrder;
  };
  const Case cases[] = {
      {hpbDegreesToXyz, EULER_YXZ_ROTATING, EULER_XYZ_STATIC},
      {hpbDegreesToZxy, EULER_YXZ_ROTATING, EULER_ZXY_STATIC},
      {zxyDegreesToHpb, EULER_ZXY_ROTATING, EULER_YXZ_ROTATING},
  };
  const Vec3d inputs[] = {{30, 20, 10}, {-120, 45, 170}, {5, -80, -60}};
  for (const Case& c : cases) {
    for (const Vec3d& in : inputs) {
      Vec3d out;
      c.convert(&in, &out);
      // The converters write negated angles, so the minus signs restore the angles of outOrder
      // before the matrix is built.
      expectSameRotation(degreesMatrix(-out.x, -out.y, -out.z, c.outOrder),
                         degreesMatrix(in.x, in.y, in.z, c.inOrder));
    }
  }
}

// Pinned results, computed apart from this code by following the steps with
// float intermediates and the degree scaling in double.
TEST(DegreeConversions, GoldenBits) {
  struct Case {
    void (*convert)(const Vec3d*, Vec3d*);
    Vec3d in;
    std::uint64_t want[3];
  };
  // A changed order of steps, or an intermediate kept in double, can pass the 1e-4 checks above
  // and still fail here.
  const Case cases[] = {
      {hpbDegreesToZxy, {30, 20, 10}, {0xc024000012e2fcac, 0xc033fffff63d2091, 0xc03e00000e018cf5}},
      {hpbDegreesToXyz, {90, 0, 0}, {0x8000000000000000, 0xc0567fffeddb4d9d, 0x8000000000000000}},
      {zxyDegreesToHpb,
       {-120, 45, 170},
       {0xc061ee5d14a4bd85, 0xc03de7b940ccf00b, 0xc05c8481cd0c94b6}},
  };
  for (const Case& c : cases) {
    Vec3d out;
    c.convert(&c.in, &out);
    EXPECT_EQ(bits(out.x), c.want[0]);
    EXPECT_EQ(bits(out.y), c.want[1]);
    EXPECT_EQ(bits(out.z), c.want[2]);
  }

  const Vec3 yAxis{0, 1, 0};
  Vec3d out;
  axisAngleToXyz(90, &yAxis, &out);
  // The same quarter turn as the {90, 0, 0} row, but entered as a quaternion: x ends as +0 instead
  // of -0 and y differs in its low bits.
  EXPECT_EQ(bits(out.x), 0u);
  EXPECT_EQ(bits(out.y), 0xc05680000a8129b7u);
  EXPECT_EQ(bits(out.z), 0x8000000000000000u);

  const Vec3 longAxis{0, 2, 0};
  Vec3 p{1, 0, 0};
  rotatePointAboutAxis(90, &longAxis, &p);
  EXPECT_EQ(bits(p.x), 0xbf19999au);
  EXPECT_EQ(bits(p.y), 0xb361496bu);
  EXPECT_EQ(bits(p.z), 0xbf4ccccdu);
}

TEST(DirectionToHeadingPitch, AxesQuadrantsAndDegenerateDirections) {
  struct Case {
    Vec3 v;
    double heading, pitch;
  };
  // Zero signs count in the bitwise check: a level direction such as (0, 0, 1) has pitch -0.0, the
  // zero vector +0.0.
  const Case cases[] = {
      {{0, 0, 1}, 0.0, -0.0},
      {{1, 0, 0}, PI / 2, -0.0},
      {{-1, 0, 0}, -PI / 2, -0.0},
      {{0, 0, -1}, -PI, -0.0},
      {{1, 0, -1}, std::atan(-1.0) - PI, -0.0},  // -5pi/4
      {{0, 1, 0}, 0.0, -PI / 2},
      {{0, -1, 0}, 0.0, PI / 2},
      {{0, 0, 0}, 0.0, 0.0},
      {{0, 1, 1}, 0.0, -std::atan(1.0)},
      {{1e-30f, 0, 0}, PI / 2, -PI / 2},  // squares underflow: r = 0
  };
  for (const Case& c : cases) {
    double out[2];
    directionToHeadingPitch(&c.v, out);
    EXPECT_EQ(bits(out[0]), bits(c.heading)) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_EQ(bits(out[1]), bits(c.pitch)) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
  double out[2];
  const Vec3 v{1, 0, -1};
  directionToHeadingPitch(&v, out);
  // -5 * PI / 4 may round differently from atan(-1) - PI, so a few units in the last place are
  // allowed here.
  EXPECT_DOUBLE_EQ(out[0], -5 * PI / 4);
}

TEST(DirectionToHeadingPitch, AgreesWithTheHpbDirectionOfPlusZ) {
  // Headings and pitches within a quarter turn keep z = cos h cos p positive, so they come back
  // without an offset of pi. Bank leaves +Z where it is and can't be recovered, so it stays 0.
  const Vec3d hpbs[] = {{0.3, 0.2, 0}, {-1.2, -0.7, 0}, {1.4, 1.0, 0}};
  for (const Vec3d& hpb : hpbs) {
    Vec3 dir{0, 0, 1};
    rotatePointByHpb(&hpb, &dir);
    double out[2];
    directionToHeadingPitch(&dir, out);
    EXPECT_NEAR(out[0], hpb.x, 1e-6);
    EXPECT_NEAR(out[1], hpb.y, 1e-6);
  }
}

}  // namespace
}  // namespace pellmora

#include "pellmora/pose/motion_rotation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "pellmora/htr/htr_rotation.h"
#include "pellmora/rotation/quat.h"

namespace pellmora {
namespace {

using M3 = double[3][3];

void elementary(int axis, double a, M3 out) {
  const double c = std::cos(a), s = std::sin(a);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out[r][k] = r == k ? 1.0 : 0.0;
  const int p = (axis + 1) % 3, q = (axis + 2) % 3;
  out[p][p] = c;
  out[p][q] = -s;
  out[q][p] = s;
  out[q][q] = c;
}

void multiply(const M3 a, const M3 b, M3 out) {
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      out[r][k] = a[r][0] * b[0][k] + a[r][1] * b[1][k] + a[r][2] * b[2][k];
}

// For every order string ABC the record must mean R_A(a) * R_B(b) * R_C(c)
// for column vectors, with a, b, c the capture's angles about those axes.
TEST(CaptureEulerAngles, RecordMeansOrderStringComposedLeftToRight) {
  const float rotation[3] = {10.0f, -35.0f, 70.0f};  // degrees about X, Y, Z
  for (int index = 0; index < HTR_ROTATION_ORDER_COUNT; ++index) {
    const char* name = HTR_ROTATION_ORDERS[index].name;
    M3 expected, ra, rb, rc, tmp;
    const int a = name[0] - 'X', b = name[1] - 'X', c = name[2] - 'X';
    elementary(a, rotation[a] * DEG_TO_RAD, ra);
    elementary(b, rotation[b] * DEG_TO_RAD, rb);
    elementary(c, rotation[c] * DEG_TO_RAD, rc);
    multiply(ra, rb, tmp);
    multiply(tmp, rc, expected);

    const EulerAngles angles = captureEulerAngles(rotation, index, ROTATION_DEGREES);
    HMatrix m;
    eulerToMatrix(&angles, &m);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(m.m[r][k], expected[r][k], 1e-6) << name << " [" << r << "][" << k << "]";
  }
}

TEST(CaptureEulerAngles, DefaultZyxIsTheStaticXyzRecord) {
  const float rotation[3] = {10.0f, 20.0f, 30.0f};
  const EulerAngles e = captureEulerAngles(rotation, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(e.x),
            std::bit_cast<std::uint32_t>(static_cast<float>(10.0 * DEG_TO_RAD)));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(e.y),
            std::bit_cast<std::uint32_t>(static_cast<float>(20.0 * DEG_TO_RAD)));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(e.z),
            std::bit_cast<std::uint32_t>(static_cast<float>(30.0 * DEG_TO_RAD)));
  EXPECT_EQ(e.w, static_cast<float>(EULER_XYZ_STATIC));
  EXPECT_STREQ(HTR_ROTATION_ORDERS[HTR_DEFAULT_ROTATION_ORDER].name, "ZYX");

  // An index outside the table acts as the default.
  const EulerAngles outside = captureEulerAngles(rotation, 99, ROTATION_DEGREES);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(outside.x), std::bit_cast<std::uint32_t>(e.x));
  EXPECT_EQ(outside.w, e.w);
}

TEST(CaptureEulerAngles, RadiansPassUnchangedIntoTheSlots) {
  const float rotation[3] = {0.1f, 0.2f, 0.3f};
  const EulerAngles e =
      captureEulerAngles(rotation, htrRotationOrderIndex("XYZ"), ROTATION_RADIANS);
  EXPECT_EQ(e.x, 0.3f);  // Z first for "XYZ"
  EXPECT_EQ(e.y, 0.2f);
  EXPECT_EQ(e.z, 0.1f);
  EXPECT_EQ(e.w, static_cast<float>(EULER_ZYX_STATIC));
}

// The heading, pitch and bank rule and its inverse map onto each other bit
// for bit, whatever the values: signed zeros, subnormals, the extremes,
// infinities and NaNs of either sign among them.
TEST(MotionHpb, RuleAndInverseRoundTripByBitPattern) {
  const std::uint32_t patterns[] = {
      0x00000000u, 0x80000000u, 0x3f800000u, 0xbf800000u, 0x40490fdbu, 0xc0490fdbu,
      0x00000001u, 0x80000001u, 0x007fffffu, 0x00800000u, 0x7f7fffffu, 0xff7fffffu,
      0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u, 0x7fa00001u, 0x3eaaaaabu,
  };
  constexpr std::size_t N = sizeof patterns / sizeof patterns[0];
  for (std::size_t i = 0; i < N; ++i) {
    // Each slot takes a different pattern, so a swapped slot is seen.
    const float x = std::bit_cast<float>(patterns[i]);
    const float y = std::bit_cast<float>(patterns[(i + 5) % N]);
    const float z = std::bit_cast<float>(patterns[(i + 11) % N]);
    const EulerAngles record{x, y, z, static_cast<float>(MOTION_ROTATION_ORDER)};
    float hpb[3];
    motionHpbFromEuler(&record, hpb);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(hpb[0]), patterns[i] ^ 0x80000000u) << i;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(hpb[1]), patterns[(i + 5) % N]) << i;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(hpb[2]), patterns[(i + 11) % N] ^ 0x80000000u) << i;

    const EulerAngles back = motionHpbToEuler(hpb);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.x), std::bit_cast<std::uint32_t>(x)) << i;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.y), std::bit_cast<std::uint32_t>(y)) << i;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.z), std::bit_cast<std::uint32_t>(z)) << i;
    EXPECT_EQ(back.w, static_cast<float>(EULER_YXZ_ROTATING));

    float again[3];
    motionHpbFromEuler(&back, again);
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(again[a]), std::bit_cast<std::uint32_t>(hpb[a])) << i;
  }
}

// The full chain is the capture's record, to a quaternion, to order 17, then
// the rule; a zero rotation gives heading, pitch and bank of negative zero.
TEST(MotionHpb, FromCaptureIsTheConvertersChain) {
  const float rotations[][3] = {{0, 0, 0}, {10, -35, 70}, {179, 91, -0.5f}, {-90, 0, 90}};
  for (int order = 0; order < HTR_ROTATION_ORDER_COUNT; ++order) {
    for (const auto& rotation : rotations) {
      const EulerAngles angles = captureEulerAngles(rotation, order, ROTATION_DEGREES);
      Quat q;
      eulerToQuat(&angles, &q);
      EulerAngles yxz;
      eulerFromQuat(&q, EULER_YXZ_ROTATING, &yxz);
      float hpb[3];
      motionHpbFromCapture(rotation, order, ROTATION_DEGREES, hpb);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(hpb[0]), std::bit_cast<std::uint32_t>(-yxz.x));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(hpb[1]), std::bit_cast<std::uint32_t>(yxz.y));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(hpb[2]), std::bit_cast<std::uint32_t>(-yxz.z));
    }
  }
  float zero[3];
  const float none[3] = {0, 0, 0};
  motionHpbFromCapture(none, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, zero);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(zero[0]), 0x80000000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(zero[1]), 0x80000000u);  // as eulerFromQuat gives it
  EXPECT_EQ(std::bit_cast<std::uint32_t>(zero[2]), 0x80000000u);
}

// The layouts the converter has always used, order by order.
TEST(CaptureEulerAngles, LayoutsOfTheSixOrders) {
  struct Case {
    const char* name;
    int slotAxis[3];
    EulerOrder order;
  };
  const Case cases[] = {
      {"XYZ", {Z, Y, X}, EULER_ZYX_STATIC}, {"XZY", {Y, Z, X}, EULER_YZX_STATIC},
      {"YXZ", {Z, X, Y}, EULER_ZXY_STATIC}, {"YZX", {X, Z, Y}, EULER_XZY_STATIC},
      {"ZXY", {Y, X, Z}, EULER_YXZ_STATIC}, {"ZYX", {X, Y, Z}, EULER_XYZ_STATIC},
  };
  for (const Case& c : cases) {
    const CaptureEulerOrder layout = captureEulerOrder(htrRotationOrderIndex(c.name));
    EXPECT_EQ(layout.order, c.order) << c.name;
    for (int s = 0; s < 3; ++s) EXPECT_EQ(layout.slotAxis[s], c.slotAxis[s]) << c.name;
  }
  EXPECT_EQ(captureEulerOrder(-1).order, EULER_XYZ_STATIC);
  EXPECT_EQ(captureEulerOrder(HTR_ROTATION_ORDER_COUNT).order, EULER_XYZ_STATIC);
}

}  // namespace
}  // namespace pellmora

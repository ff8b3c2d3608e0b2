#include "pellmora/htr/htr_rotation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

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
TEST(HtrEulerAngles, RecordMeansOrderStringComposedLeftToRight) {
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

    const EulerAngles angles = htrEulerAngles(rotation, index, ROTATION_DEGREES);
    HMatrix m;
    eulerToMatrix(&angles, &m);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(m.m[r][k], expected[r][k], 1e-6) << name << " [" << r << "][" << k << "]";
  }
}

TEST(HtrEulerAngles, DefaultZyxIsTheStaticXyzRecord) {
  const float rotation[3] = {10.0f, 20.0f, 30.0f};
  const EulerAngles e = htrEulerAngles(rotation, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(e.x),
            std::bit_cast<std::uint32_t>(static_cast<float>(10.0 * DEG_TO_RAD)));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(e.y),
            std::bit_cast<std::uint32_t>(static_cast<float>(20.0 * DEG_TO_RAD)));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(e.z),
            std::bit_cast<std::uint32_t>(static_cast<float>(30.0 * DEG_TO_RAD)));
  EXPECT_EQ(e.w, static_cast<float>(EULER_XYZ_STATIC));
  EXPECT_STREQ(HTR_ROTATION_ORDERS[HTR_DEFAULT_ROTATION_ORDER].name, "ZYX");

  // An index outside the table acts as the default.
  const EulerAngles outside = htrEulerAngles(rotation, 99, ROTATION_DEGREES);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(outside.x), std::bit_cast<std::uint32_t>(e.x));
  EXPECT_EQ(outside.w, e.w);
}

TEST(HtrEulerAngles, RadiansPassUnchangedIntoTheSlots) {
  const float rotation[3] = {0.1f, 0.2f, 0.3f};
  const EulerAngles e = htrEulerAngles(rotation, htrRotationOrderIndex("XYZ"), ROTATION_RADIANS);
  EXPECT_EQ(e.x, 0.3f);  // Z first for "XYZ"
  EXPECT_EQ(e.y, 0.2f);
  EXPECT_EQ(e.z, 0.1f);
  EXPECT_EQ(e.w, static_cast<float>(EULER_ZYX_STATIC));
}

TEST(HtrRotationNames, CompareWithoutCase) {
  EXPECT_EQ(htrRotationOrderIndex("zyx"), HTR_DEFAULT_ROTATION_ORDER);
  EXPECT_EQ(htrRotationOrderIndex("xZy"), 1);
  EXPECT_EQ(htrRotationOrderIndex("ZYXZ"), -1);
  EXPECT_EQ(htrRotationOrderIndex("XXY"), -1);
  EXPECT_EQ(htrRotationUnitsValue("Radians"), ROTATION_RADIANS);
  EXPECT_EQ(htrRotationUnitsValue("DEGREES"), ROTATION_DEGREES);
  EXPECT_EQ(htrRotationUnitsValue("Grads"), -1);
}

}  // namespace
}  // namespace pellmora

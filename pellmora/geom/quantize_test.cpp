/*
 * Pins down the exact results of the float-to-integer conversions and their inverses at 8, 16 and
 * 31 bits. One table drives the three quantisers through function pointers, a second test feeds
 * them huge, infinite and NaN inputs, and the dequantised values are compared with sameBits. The
 * last test joins both directions for every 8-bit and 16-bit value.
 */
#include "pellmora/geom/quantize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "pellmora/testing/same_bits.h"

namespace pellmora {
namespace {

constexpr const auto& sameBits = testing::sameFloatBits;

constexpr float POS_INF = std::numeric_limits<float>::infinity();
constexpr float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr int TOP31 = 2147483647;

struct QuantizeCase {
  int (*quantize)(float);
  // Used only in the failure message, to tell which width failed.
  const char* name;
  float x;
  int expected;
};

// At 8 bits, 0.998 scales to 254.49 and the added half makes 254.99, which truncates to 254.
// 0.00196 scales to 0.4998, stays below 1 after the half and gives 0.
TEST(Quantize, RoundsHalfUpAndClampsToTheWidth) {
  const float belowOne = std::nextafter(1.0f, 0.0f);
  const QuantizeCase cases[] = {
      {quantize8, "8", 0.0f, 0},
      {quantize8, "8", 0.5f, 128},
      {quantize8, "8", 1.0f, 255},
      {quantize8, "8", 0.998f, 254},
      {quantize8, "8", 2.0f, 255},
      {quantize8, "8", -0.001f, 0},
      {quantize8, "8", -0.0f, 0},
      {quantize8, "8", -1.0f, 0},
      {quantize8, "8", 0.00196f, 0},
      {quantize16, "16", 0.5f, 32768},
      {quantize16, "16", 1.0f, 65535},
      {quantize16, "16", 0.99999f, 65534},
      {quantize16, "16", -3.0f, 0},
      {quantize31, "31", 0.5f, 1 << 30},
      {quantize31, "31", belowOne, TOP31 - 127},  // 2^31 - 128
      {quantize31, "31", 1.0f, TOP31},
      {quantize31, "31", std::ldexp(1.0f, -31), 1},
      // (2^23 + 1) + 0.5 is a tie in single precision and goes to the even 2^23 + 2;
      // 2^23 + 0.5 goes to the even 2^23.
      {quantize31, "31", std::ldexp(8388609.0f, -31), 8388610},
      {quantize31, "31", std::ldexp(1.0f, -8), 8388608},
  };
  for (const QuantizeCase& c : cases) {
    EXPECT_EQ(c.quantize(c.x), c.expected) << "width " << c.name << ", x " << c.x;
  }
}

// Values whose scaled form leaves the int range are counted by their sign
// without ever converting them; NaN gives 0.
TEST(Quantize, OutOfRangeAndNan) {
  for (auto quantize : {quantize8, quantize16, quantize31}) {
    const int top = quantize(1.0f);
    EXPECT_EQ(quantize(1e30f), top);
    EXPECT_EQ(quantize(POS_INF), top);
    // The largest float overflows to infinity when scaled, so it takes the same clamp as POS_INF.
    EXPECT_EQ(quantize(std::numeric_limits<float>::max()), top);
    EXPECT_EQ(quantize(-1e30f), 0);
    EXPECT_EQ(quantize(-POS_INF), 0);
    EXPECT_EQ(quantize(QUIET_NAN), 0);
    // The sign of a NaN has no effect: its comparison with 1.0 is false either way.
    EXPECT_EQ(quantize(-QUIET_NAN), 0);
  }
  EXPECT_EQ(quantize31(2.0f), TOP31);  // r = 2^32, beyond int
}

TEST(Dequantize, DividesByTheScale) {
  EXPECT_PRED2(sameBits, dequantize8(255), 1.0f);
  EXPECT_PRED2(sameBits, dequantize8(128), 128.0f / 255.0f);
  EXPECT_PRED2(sameBits, dequantize8(0), 0.0f);
  EXPECT_PRED2(sameBits, dequantize16(65535), 1.0f);
  EXPECT_PRED2(sameBits, dequantize16(1), 1.0f / 65535.0f);
  EXPECT_PRED2(sameBits, dequantize31(1u << 30), 0.5f);
  EXPECT_PRED2(sameBits, dequantize31(0), 0.0f);
  // 2^31 - 1 converts to 2^31; arguments above 2^31 are held at 1.0.
  EXPECT_PRED2(sameBits, dequantize31(2147483647u), 1.0f);
  EXPECT_PRED2(sameBits, dequantize31(2147483648u), 1.0f);
  EXPECT_PRED2(sameBits, dequantize31(3000000000u), 1.0f);
  EXPECT_PRED2(sameBits, dequantize31(4294967295u), 1.0f);
}

// The error of dividing and multiplying back is far below one half, so adding 0.5 and truncating
// recovers v. The 31-bit pair is not lossless: 16777217 becomes 16777216 as a float and comes back
// as that.
TEST(Quantize, RoundTripOfEveryByteAndWord) {
  for (int v = 0; v <= 255; ++v) {
    EXPECT_EQ(quantize8(dequantize8(static_cast<std::uint8_t>(v))), v);
  }
  for (int v = 0; v <= 65535; ++v) {
    // ASSERT stops at the first mismatch instead of reporting up to 65536 of them.
    ASSERT_EQ(quantize16(dequantize16(static_cast<std::uint16_t>(v))), v);
  }
}

}  // namespace
}  // namespace pellmora

/*
 * Checks both narrowings at the edges of their target ranges. A table runs narrowToFloat around
 * the largest float, far beyond it and near zero, then truncateToInt32 is checked for rounding
 * direction, both clamps and NaN.
 */
#include "pellmora/geom/narrow.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pellmora {
namespace {

// Comparing bit patterns tells -0.0 from 0.0, which float equality would treat as the same.
std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

TEST(Narrowing, DoublesBeyondTheFloatRange) {
  constexpr float FLOAT_MAX = std::numeric_limits<float>::max();
  constexpr float POS_INF = std::numeric_limits<float>::infinity();
  const double halfUlp = 0x1p103;  // half the spacing of floats at the top
  struct Case {
    double in;
    float out;
  } cases[] = {
      {0.1, 0.1f},
      {-0.0, -0.0f},
      {static_cast<double>(FLOAT_MAX) + halfUlp / 2, FLOAT_MAX},
      {static_cast<double>(FLOAT_MAX) + halfUlp, POS_INF},  // a tie rounds to even: up
      {-(static_cast<double>(FLOAT_MAX) + halfUlp), -POS_INF},
      {3.4028235e38, FLOAT_MAX},
      {1e300, POS_INF},
      {-1e300, -POS_INF},
      {1e-300, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(bits(narrowToFloat(c.in)), bits(c.out)) << c.in;
  EXPECT_TRUE(std::isnan(narrowToFloat(std::nan(""))));

  EXPECT_EQ(truncateToInt32(2.9), 2);
  EXPECT_EQ(truncateToInt32(-0.5), 0);
  EXPECT_EQ(truncateToInt32(-2.9), -2);
  // 3e9 lies beyond 2147483647, so the range test answers before the cast is reached.
  EXPECT_EQ(truncateToInt32(3e9), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(truncateToInt32(-3e9), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(truncateToInt32(std::nan("")), 0);
}

}  // namespace
}  // namespace pellmora

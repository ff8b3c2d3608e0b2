/*
 * Checks the order table against its own names, and the lookups for case and near misses.
 */
#include "pellmora/htr/htr_rotation.h"

#include <gtest/gtest.h>

namespace pellmora {
namespace {

// The axes of each order string are its letters.
TEST(HtrRotationNames, AxesAreTheLettersOfTheName) {
  for (const HtrRotationOrder& order : HTR_ROTATION_ORDERS) {
    // For "ZXY", 'Z' - 'X' gives 2 as the first axis.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(order.axes[k], order.name[k] - 'X') << order.name;
  }
}

TEST(HtrRotationNames, CompareWithoutCase) {
  EXPECT_EQ(htrRotationOrderIndex("zyx"), HTR_DEFAULT_ROTATION_ORDER);
  EXPECT_EQ(htrRotationOrderIndex("xZy"), 1);
  // A known order plus one letter must fail, so matching a prefix is not enough.
  EXPECT_EQ(htrRotationOrderIndex("ZYXZ"), -1);
  EXPECT_EQ(htrRotationOrderIndex("XXY"), -1);
  EXPECT_EQ(htrRotationUnitsValue("Radians"), ROTATION_RADIANS);
  EXPECT_EQ(htrRotationUnitsValue("DEGREES"), ROTATION_DEGREES);
  EXPECT_EQ(htrRotationUnitsValue("Grads"), -1);
}

}  // namespace
}  // namespace pellmora

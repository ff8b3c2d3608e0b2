/*
 * Checks frame rounding, the times derived from it, and channel classification by name. The
 * conversions run from one table of function pointers, so ties, negative times, NaN and overflow
 * are all compared the same way. Classification uses channels made by the host fakes, and the last
 * test pins the order of the standard names.
 */
#include "pellmora/channel/channel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "pellmora/testing/host_fakes/host_tables.h"

namespace pellmora {
namespace {

TEST(FrameConversions, IntegerResults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    int (*convert)(double, double);
    // For the frameByStep rows, `rate` holds the step, which divides the time instead of
    // multiplying it.
    double t, rate;
    int expected;
  };
  // In double, 0.1 * 25 is exactly 2.5, a true tie that goes down to 2; -2.5 goes down to -3. A
  // zero step gives infinity, which saturates, while zero over zero gives NaN and so 0.
  const Case cases[] = {
      {"nearest, tie goes down", nearestFrame, 0.1, 25, 2},
      {"nearest, half tie goes down", nearestFrame, 0.02, 25, 0},
      {"nearest, exact frame", nearestFrame, 0.04, 25, 1},
      {"nearest, just past a tie", nearestFrame, 0.1000001, 25, 3},
      {"nearest, negative tie goes down", nearestFrame, -0.1, 25, -3},
      {"nearest, negative", nearestFrame, -0.041, 25, -1},
      {"nearest, NaN", nearestFrame, nan, 25, 0},
      {"nearest, far beyond", nearestFrame, 1e300, 25, INT_MAX},
      {"nearest, far before", nearestFrame, -inf, 25, INT_MIN},
      {"at or after, past a frame", frameAtOrAfter, 0.041, 25, 2},
      {"at or after, exact frame", frameAtOrAfter, 0.04, 25, 1},
      {"at or after, negative", frameAtOrAfter, -0.041, 25, -1},
      {"at or after, NaN", frameAtOrAfter, 0.0, nan, 0},
      {"at or after, far beyond", frameAtOrAfter, 1e300, 1, INT_MAX},
      {"by step, truncates toward zero", frameByStep, -0.05, 0.04, -1},
      {"by step, positive", frameByStep, 0.05, 0.04, 1},
      {"by step, below one step", frameByStep, -0.03, 0.04, 0},
      {"by step, zero step", frameByStep, 1.0, 0.0, INT_MAX},
      {"by step, zero over zero", frameByStep, 0.0, 0.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.convert(c.t, c.rate), c.expected) << c.what;
  }
}

TEST(FrameConversions, Times) {
  // Exact comparison works because a single division of whole numbers rounds to the same double as
  // the decimal literal.
  EXPECT_EQ(frameTime(3, 25), 0.12);
  EXPECT_EQ(frameTime(-1, 25), -0.04);
  // 0.041 * 25 = 1.025 rounds up to frame 2, and 2 / 25 = 0.08.
  EXPECT_EQ(snapTimeUp(0.041, 25), 0.08);
  EXPECT_EQ(snapTimeUp(0.04, 25), 0.04);
  EXPECT_EQ(snapTimeNearest(0.1, 25), 0.08);
  EXPECT_EQ(snapTimeNearest(0.13, 25), 0.12);
  EXPECT_TRUE(std::isnan(snapTimeNearest(1.0, 0.0)));  // frame 0 over rate 0
}

TEST(ChannelClassification, MatchesNamesExactly) {
  HostGroup* group = standInMakeGroup();
  const ChannelTable* table = standInChannelTable();
  struct Case {
    const char* name;
    int position, rotation, scale, dissolve;
  };
  const Case cases[] = {
      {"Position.X", 1, 0, 0, 0}, {"Position.Z", 1, 0, 0, 0},
      {"Rotation.H", 0, 1, 0, 0}, {"Rotation.B", 0, 1, 0, 0},
      {"Scale.Y", 0, 0, 1, 0},    {"Dissolve", 0, 0, 0, 1},
      {"position.x", 0, 0, 0, 0}, {"Position.XY", 0, 0, 0, 0},
      {"Position.", 0, 0, 0, 0},  {"Rotation.X", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
  };
  // Each channel is put to all four tests, so a name accepted by a second kind would show as well.
  for (const Case& c : cases) {
    HostChannel* channel = standInAddChannel(group, c.name);
    EXPECT_EQ(isPositionChannel(table, channel), c.position) << c.name;
    EXPECT_EQ(isRotationChannel(table, channel), c.rotation) << c.name;
    EXPECT_EQ(isScaleChannel(table, channel), c.scale) << c.name;
    EXPECT_EQ(isDissolveChannel(table, channel), c.dissolve) << c.name;
  }
  // A null table is answered before the channel is looked at; in the next call the null channel
  // does reach the table's channelName.
  EXPECT_EQ(isPositionChannel(nullptr, nullptr), 0);
  EXPECT_EQ(isDissolveChannel(table, nullptr), 0);
  standInDropGroup(group);
}

TEST(ChannelNames, StandardOrder) {
  const char* const expected[] = {"Position.X", "Position.Y", "Position.Z",
                                  "Rotation.H", "Rotation.P", "Rotation.B",
                                  "Scale.X",    "Scale.Y",    "Scale.Z"};
  // The classifiers pick their names by position in this array, so a reordering would change what
  // they accept.
  for (int i = 0; i < CHANNEL_NAME_COUNT; ++i) EXPECT_STREQ(CHANNEL_NAMES[i], expected[i]);
}

}  // namespace
}  // namespace pellmora

#include "pellmora/channel/panel.h"

#include <gtest/gtest.h>

#include <climits>

#include "pellmora/testing/host_fakes/host_tables.h"

namespace pellmora {
namespace {

TEST(FindNamedEntry, FirstExactMatch) {
  int a = 0, b = 0, c = 0;
  standInClearNamedList();
  standInAddNamedEntry("Camera", &a);
  standInAddNamedEntry("Light", &b);
  standInAddNamedEntry("Light", &c);
  const NamedListTable* table = standInNamedListTable();
  // Both "Light" entries match, and separate addresses show that the first one added wins.
  EXPECT_EQ(findNamedEntry(table, "Light"), &b);
  EXPECT_EQ(findNamedEntry(table, "Camera"), &a);
  EXPECT_EQ(findNamedEntry(table, "light"), nullptr);
  EXPECT_EQ(findNamedEntry(table, "Cam"), nullptr);
  EXPECT_EQ(findNamedEntry(table, nullptr), nullptr);
  EXPECT_EQ(findNamedEntry(nullptr, "Light"), nullptr);
  standInClearNamedList();
  EXPECT_EQ(findNamedEntry(table, "Light"), nullptr);
}

TEST(CentrePanel, EdgesTruncateTowardZero) {
  struct Case {
    int displayW, displayH, width, height, left, top;
  };
  // 1024 - 301 is 723, and half of it truncates to 361. 768 - 771 is -3, giving -1 where rounding
  // down would give -2. INT_MAX - INT_MIN is 4294967295, too big for an int, yet its half is
  // INT_MAX.
  const Case cases[] = {
      {1024, 768, 301, 200, 361, 284},
      {1024, 768, 1030, 771, -3, -1},  // larger than the display
      {1024, 768, 1024, 768, 0, 0},
      {INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MAX, -INT_MAX},  // no overflow
  };
  for (const Case& c : cases) {
    standInSetDisplaySize(c.displayW, c.displayH);
    HostPanel* panel = standInMakePanel(c.width, c.height);
    centrePanel(standInPanelTable(), panel);
    int left = 0, top = 0;
    standInPanelTable()->getPanelAttribute(panel, PANEL_LEFT, &left);
    standInPanelTable()->getPanelAttribute(panel, PANEL_TOP, &top);
    EXPECT_EQ(left, c.left) << c.width;
    EXPECT_EQ(top, c.top) << c.height;
    standInDropPanel(panel);
  }
  standInSetDisplaySize(1024, 768);
  centrePanel(nullptr, nullptr);  // nothing to do
}

}  // namespace
}  // namespace pellmora

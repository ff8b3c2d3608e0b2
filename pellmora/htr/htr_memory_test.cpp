#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"

namespace pellmora {
namespace {

// A small capture that announces the largest frame count and holds many
// one-row sections: the row logs may not be sized for the count in every
// section, only for what the text itself could hold.
TEST(HtrMemory, RowLogsStayWithinWhatTheTextCanHold) {
  const int sections = 2000;
  std::string text = "first NumFrames 250000 [BasePosition]\n";
  for (int i = 0; i < sections; ++i) text += "s" + std::to_string(i) + " 0 0 0 0 0 0 0\n";
  for (int i = 0; i < sections; ++i) text += "[s" + std::to_string(i) + "]\n0 1 2 3 4 5 6 1\n";
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  ASSERT_EQ(htrScan(area.get()), sections);

  std::size_t rows = 0;
  std::size_t capacity = 0;
  for (const SegmentTrack& track : area->segments) {
    rows += track.rows.size();
    capacity += track.rows.capacity();
  }
  EXPECT_EQ(rows, static_cast<std::size_t>(sections));
  // Reservations for at most text / 16 rows, plus one row grown per section.
  EXPECT_LE(capacity, text.size() / 16 + static_cast<std::size_t>(sections));
}

}  // namespace
}  // namespace pellmora

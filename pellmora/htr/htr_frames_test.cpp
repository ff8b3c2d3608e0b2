/*
 * Checks the row replay and the take split on small hand-made inputs. Replay tests build rows
 * directly and compare the full and sparse results, including order, partial rows and indexes past
 * the frame count. The take test instead scans short capture texts, then checks the take count,
 * frame counts, plan and missing marks that follow from them. The last test covers the state given
 * to each frame of a take.
 */
#include "pellmora/htr/htr_frames.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "pellmora/htr/htr_scanner.h"

namespace pellmora {
namespace {

// Flattens a frame in the order rows hold their values, so one comparison covers all six.
std::vector<float> valuesOf(const HtrFrame& f) {
  return {f.translation[0], f.translation[1], f.translation[2],
          f.rotation[0],    f.rotation[1],    f.rotation[2]};
}

// Rows out of frame order, repeated frames that supply fewer fields, a row
// beyond the frame count: the later row of a frame sets only what it gives.
TEST(HtrReplayRows, LaterRowsOverwriteTheFieldsTheyGive) {
  const std::vector<FrameRow> rows = {
      {2, 6, {1, 2, 3, 4, 5, 6}},       {0, 3, {7, 8, 9, 0, 0, 0}},
      {2, 2, {10, 11, 99, 99, 99, 99}},  // only the first two values count
      {4, 6, {50, 50, 50, 50, 50, 50}},  // beyond the four frames
      {3, 0, {60, 60, 60, 60, 60, 60}},  // a row of no values still gives its frame
  };
  // Four frames make index 3 the last valid one, so the row for index 4 must be dropped.
  std::vector<HtrFrame> frames(4);
  htrReplayRows(rows.data(), rows.size(), 4, frames.data());
  EXPECT_EQ(valuesOf(frames[0]), (std::vector<float>{7, 8, 9, 0, 0, 0}));
  EXPECT_EQ(valuesOf(frames[1]), (std::vector<float>(6, 0.0f)));
  // The first row sets 1 to 6, then the third replaces only X and Y with 10 and 11; its 99s lie
  // past its field count of 2.
  EXPECT_EQ(valuesOf(frames[2]), (std::vector<float>{10, 11, 3, 4, 5, 6}));
  EXPECT_EQ(valuesOf(frames[3]), (std::vector<float>(6, 0.0f)));

  std::vector<std::uint32_t> order;
  std::vector<HtrGivenFrame> given;
  htrGivenFrames(rows.data(), rows.size(), 4, &order, &given);
  // Frames 0, 2 and 3 are named. Frame 1 has no row and 4 is out of range, while 3 counts although
  // its row supplies no values.
  ASSERT_EQ(given.size(), 3u);
  EXPECT_EQ(given[0].index, 0);
  EXPECT_EQ(given[1].index, 2);
  EXPECT_EQ(given[2].index, 3);
}

// The sparse replay gives, for every frame a row names, exactly the dense
// replay's values, and no other frame; on logs in and out of order.
TEST(HtrGivenFrames, AgreesWithTheDenseReplay) {
  struct Case {
    const char* what;
    int frameCount;
    std::vector<FrameRow> rows;
  };
  // In the descending case frame 5 ends as 9, 2, 3, 4, 5, 6, because its second row supplies one
  // field. The row for frame 9 lies past the six frames and must vanish from both replays.
  const Case cases[] = {
      {"empty", 5, {}},
      {"no frames", 0, {{0, 6, {1, 1, 1, 1, 1, 1}}}},
      {"in order", 3, {{0, 6, {1, 2, 3, 4, 5, 6}}, {1, 6, {2, 3, 4, 5, 6, 7}}}},
      {"descending with repeats",
       6,
       {{5, 6, {1, 2, 3, 4, 5, 6}},
        {3, 4, {2, 3, 4, 5, 0, 0}},
        {5, 1, {9, 0, 0, 0, 0, 0}},
        {0, 6, {-0.0f, 1, 1, 1, 1, 1}},
        {3, 6, {8, 8, 8, 8, 8, 8}},
        {9, 6, {7, 7, 7, 7, 7, 7}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<HtrFrame> dense(static_cast<std::size_t>(c.frameCount));
    htrReplayRows(c.rows.data(), c.rows.size(), c.frameCount, dense.data());
    std::vector<std::uint32_t> order;
    std::vector<HtrGivenFrame> given;
    htrGivenFrames(c.rows.data(), c.rows.size(), c.frameCount, &order, &given);
    // Built from the rows alone, so the expected set of frames does not depend on either replay.
    std::vector<bool> named(static_cast<std::size_t>(c.frameCount), false);
    for (const FrameRow& row : c.rows)
      if (row.frameIndex < c.frameCount) named[static_cast<std::size_t>(row.frameIndex)] = true;
    // Walks the sparse result in step with rising frame indexes, which also proves that it is in
    // order.
    std::size_t k = 0;
    for (int i = 0; i < c.frameCount; ++i) {
      if (!named[static_cast<std::size_t>(i)]) continue;
      ASSERT_LT(k, given.size());
      EXPECT_EQ(given[k].index, i);
      // Compared by bits, so -0 and 0 are told apart.
      const std::vector<float> a = valuesOf(given[k].frame);
      const std::vector<float> b = valuesOf(dense[static_cast<std::size_t>(i)]);
      for (std::size_t v = 0; v < a.size(); ++v)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a[v]), std::bit_cast<std::uint32_t>(b[v])) << i;
      ++k;
    }
    // Entries left over here would be frames no row names, or duplicates.
    EXPECT_EQ(k, given.size());
  }
}

TEST(HtrSegmentFrames, ATrackOutsideTheAreaGivesZeroFrames) {
  WorkArea area;
  area.segments.push_back(SegmentTrack{"hips", {{0, 6, {1, 2, 3, 4, 5, 6}}}});
  // Filled with nines so that the zeros expected below must have been written by the call.
  std::vector<HtrFrame> frames(2, HtrFrame{{9, 9, 9}, {9, 9, 9}});
  // The area has one track, so section 1 is the first index outside it.
  htrSegmentFrames(&area, 1, 2, frames.data());
  EXPECT_EQ(valuesOf(frames[0]), (std::vector<float>(6, 0.0f)));
  htrSegmentFrames(&area, 0, 2, frames.data());
  EXPECT_EQ(valuesOf(frames[0]), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  // The track's only row is for frame 0, so frame 1 must have been cleared again.
  EXPECT_EQ(valuesOf(frames[1]), (std::vector<float>(6, 0.0f)));
}

// How the scan splits sections into takes, each take's frame count, and
// which rows carry the missing-data marker.
TEST(HtrTakes, SectionsRestartingTheirFramesAreTakes) {
  const std::string base = "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n";
  // Keys in the text count from 1. In the restart case A has keys 1, 2 and then 2 again, and B has
  // 5, 3 and 1 in three sections. Take 1 therefore needs 5 frames, take 2 needs 3 and take 3 needs
  // 1, with A absent from the last. In the cut case take 2 reaches key 3 but stops at the
  // announced 2. In the marker case -9000000 and 9e6 are marked while 8999999 is not.
  const struct {
    const char* what;
    std::string text;
    int takes;
    std::vector<int> frameCounts;    // per take
    std::vector<std::size_t> units;  // rows of each planned take, in plan order
    std::vector<int> missing;        // `missing` of A's rows
  } cases[] = {
      {"one section each",
       "x NumFrames 4 " + base + "[A]\n1 0 0 0 0 0 0 1\n2 0 0 0 0 0 0 1\n[B]\n",
       1,
       {4},
       {2, 0},
       {0, 0}},
      {"a resumed section",
       "x NumFrames 4 " + base + "[A]\n1 0 0 0 0 0 0 1\n[B]\n[A]\n3 0 0 0 0 0 0 1\n",
       1,
       {4},
       {2, 0},
       {0, 0}},
      {"a restart at the last frame",
       "x NumFrames 9 " + base +
           "[A]\n1 0 0 0 0 0 0 1\n2 0 0 0 0 0 0 1\n[A]\n2 0 0 0 0 0 0 1\n[B]\n5 1 1 1 1 1 1 1\n"
           "[B]\n3 1 1 1 1 1 1 1\n[B]\n1 1 1 1 1 1 1 1\n",
       3,
       {5, 3, 1},
       {2, 1, 1, 1, 1},
       {0, 0, 0}},
      {"takes are cut at the frame count",
       "x NumFrames 2 " + base + "[A]\n1 0 0 0 0 0 0 1\n[A]\n1 0 0 0 0 0 0 1\n3 0 0 0 0 0 0 1\n",
       2,
       {1, 2},
       {1, 2},
       {0, 0, 0}},
      {"the marker in any value or the scale column",
       "x NumFrames 4 " + base +
           "[A]\n1 9999999 0 0 0 0 0 1\n2 0 0 0 0 0 -9000000 1\n3 0 0 0 0 0 8999999 1\n"
           "4 0 0 0 0 0 0 9e6\n",
       1,
       {4},
       {4},
       {1, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorkArea area;
    area.text.assign(c.text.begin(), c.text.end());
    // The scan's result is passed on below as the number of segments to plan.
    const int sections = htrScan(&area);
    EXPECT_EQ(htrTakeCount(&area), c.takes);
    std::vector<int> counts;
    for (int t = 1; t <= c.takes; ++t) counts.push_back(htrTakeFrameCount(&area, t));
    EXPECT_EQ(counts, c.frameCounts);
    // One past the last take must give 0, not a read beyond the counts.
    EXPECT_EQ(htrTakeFrameCount(&area, c.takes + 1), 0);
    std::vector<HtrTake> takes;
    // Passing 0 for the take filter asks for all takes.
    htrTakes(&area, sections, 0, &takes);
    std::vector<std::size_t> units;
    for (const HtrTake& take : takes) {
      units.push_back(take.rowCount);
      // The plan and the single-take query must agree on the frame count, whichever segment the
      // unit belongs to.
      EXPECT_EQ(take.frameCount, htrTakeFrameCount(&area, take.take));
    }
    EXPECT_EQ(units, c.units);
    std::vector<int> missing;
    // Segment 0 is A, the first name in the base position list; its rows are read across all
    // takes.
    for (const FrameRow& row : area.segments[0].rows) missing.push_back(row.missing);
    EXPECT_EQ(missing, c.missing);
  }
}

TEST(HtrTakes, FrameStatesOfATake) {
  const std::vector<FrameRow> rows = {
      {0, 6, {1, 1, 1, 1, 1, 1}, 0}, {2, 6, {}, 1}, {2, 6, {}, 0}, {3, 6, {}, 1}, {9, 6, {}, 1}};
  std::vector<HtrFrameState> states(5);
  // Frame 2 is marked and then given again without the marker, yet stays MISSING and counts once.
  // Frame 3 is the second, and the marked row for frame 9 is outside the five states.
  EXPECT_EQ(htrFrameStates(rows.data(), rows.size(), 5, states.data()), 2);
  EXPECT_EQ(states, (std::vector<HtrFrameState>{HtrFrameState::GOOD, HtrFrameState::NO_ROW,
                                                HtrFrameState::MISSING, HtrFrameState::MISSING,
                                                HtrFrameState::NO_ROW}));
}

}  // namespace
}  // namespace pellmora

#pragma once

// The row replay: how a segment's logged rows become its frames. Every frame
// starts as zero; the rows are replayed in file order, each setting the
// values it supplies (the first fieldCount of translation X, Y, Z, rotation
// X, Y, Z), so a later row for a frame overwrites the fields it gives and
// keeps the others. Rows of frames at or beyond the frame count are not used.
// The motion file writer takes every frame (htrReplayRows); the capture check
// only the frames rows give (htrGivenFrames). Both replay through
// htrApplyRow, so the two never disagree.
//
// Takes (work_area.h) are replayed each on its own: the rows of one take of
// one segment (htrTakes) with that take's frame count, so nothing of one take
// reaches another's frames.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pellmora/htr/work_area.h"

namespace pellmora {

// Sets the fields of `frame` that `row` supplies.
inline void htrApplyRow(const FrameRow* row, HtrFrame* frame) {
  for (int v = 0; v < row->fieldCount && v < ROW_VALUES; ++v) {
    (v < 3 ? frame->translation[v] : frame->rotation[v - 3]) = row->values[v];
  }
}

// Fills frames[0 .. frameCount - 1] from rows[0 .. rowCount - 1]: every frame
// zero, then the rows replayed in order.
void htrReplayRows(const FrameRow* rows, std::size_t rowCount, int frameCount, HtrFrame* frames);

// Fills frames[0 .. frameCount - 1] with the values of segment track
// `section` (0-based): every frame 0, then the rows of all its sections
// replayed in file order, so a later row for a frame overwrites the fields it
// supplies. Rows of frames beyond frameCount are kept in the area but not
// used here. A section that is not a track of the area gives zero frames.
void htrSegmentFrames(const WorkArea* area, int section, int frameCount, HtrFrame* frames);

// A frame that at least one row gives, and its key index.
struct HtrGivenFrame {
  int index;
  HtrFrame frame;
};

// Fills `given` (cleared first) with the frames below `frameCount` that
// rows[0 .. rowCount - 1] give, in key order, each with the values
// htrReplayRows would give it. `order` is scratch space, kept by the caller
// so that a loop over segments reuses it. The cost follows the rows, not the
// frame count.
void htrGivenFrames(const FrameRow* rows, std::size_t rowCount, int frameCount,
                    std::vector<std::uint32_t>* order, std::vector<HtrGivenFrame>* given);

// One take of one segment: which rows hold it and how many frames it has.
struct HtrTake {
  int segment = 0;           // index in WorkArea::segments
  int take = 1;              // 1-based take number
  std::size_t firstRow = 0;  // its rows: segments[segment].rows[firstRow ..
  std::size_t rowCount = 0;  //   firstRow + rowCount - 1]
  int frameCount = 0;        // frames of the take (htrTakeFrameCount)
};

// Number of takes of the capture: the most any segment has (1 when no
// segment has a second; 0 when there is no segment).
int htrTakeCount(const WorkArea* area);

// Frames of take `take` (1-based): with one take, the capture's frame count
// (as today's conversion writes it); with several, one more than the highest
// key index of any row of that take, never more than the capture's frame
// count, 0 when the take has no rows. A take beyond htrTakeCount has 0.
int htrTakeFrameCount(const WorkArea* area, int take);

// The frame count of every take, counts[k] being take k + 1's, in one pass
// over the rows (counts has htrTakeCount entries).
void htrTakeFrameCounts(const WorkArea* area, std::vector<int>* counts);

// Fills `takes` (cleared first) with the takes of the first `sectionCount`
// segments: every segment's take 1 in segment order, then every segment's
// take 2 that has one, and so on; with `only` from 1 up, only that take's.
// A segment with a section but no rows has one take of no rows.
void htrTakes(const WorkArea* area, int sectionCount, int only, std::vector<HtrTake>* takes);

// What the rows of a take say of each of its frames.
enum class HtrFrameState : std::uint8_t {
  NO_ROW,   // no row gives it: the zero pose
  GOOD,     // rows give it, none with the missing-data marker
  MISSING,  // a row for it holds the missing-data marker
};

// Fills states[0 .. frameCount - 1] for rows[0 .. rowCount - 1]; returns the
// number of MISSING frames.
int htrFrameStates(const FrameRow* rows, std::size_t rowCount, int frameCount,
                   HtrFrameState* states);

}  // namespace pellmora

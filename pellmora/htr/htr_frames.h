#pragma once

// The row replay: how a segment's logged rows become its frames. Every frame
// starts as zero; the rows are replayed in file order, each setting the
// values it supplies (the first fieldCount of translation X, Y, Z, rotation
// X, Y, Z), so a later row for a frame overwrites the fields it gives and
// keeps the others. Rows of frames at or beyond the frame count are not used.
// The motion file writer takes every frame (htrReplayRows); the capture check
// only the frames rows give (htrGivenFrames). Both replay through
// htrApplyRow, so the two never disagree.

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

}  // namespace pellmora

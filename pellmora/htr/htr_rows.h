#pragma once

// A take's rows for whoever converts or checks it: where the work area holds
// them, a view of them; after a scan from the open file (htrOpenFile), read
// again from the capture, a stretch of plain data lines at a time, into the
// caller's buffers, with the very rules the scan read them by.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/work_area.h"

namespace pellmora {

// Rows read for a caller, and the buffers they are read into, which a caller
// keeps from take to take (one per thread).
struct HtrRows {
  const FrameRow* rows = nullptr;
  const std::int32_t* lines = nullptr;  // each row's line, when asked for
  std::size_t count = 0;
  std::vector<FrameRow> rowBuffer;
  std::vector<std::int32_t> lineBuffer;
  std::vector<char> byteBuffer;  // the capture's bytes, a block at a time
};

// Reads rows firstRow .. firstRow + count - 1 of segment `segment` into
// `out`; with `notes` (of the noted scan that filled the area) also each
// row's line. Returns 0, or the errno of a read that failed: EIO when the
// capture no longer reads back as the scan read it (it changed since; the
// rows are then not used). A range beyond the segment's rows is cut to them.
// Throws std::bad_alloc when the buffers do not fit in memory.
int htrReadRows(const WorkArea* area, const HtrScanNotes* notes, int segment, std::size_t firstRow,
                std::size_t count, HtrRows* out);

// The rows of `take`.
inline int htrReadTakeRows(const WorkArea* area, const HtrScanNotes* notes, const HtrTake& take,
                           HtrRows* out) {
  return htrReadRows(area, notes, take.segment, take.firstRow, take.rowCount, out);
}

}  // namespace pellmora

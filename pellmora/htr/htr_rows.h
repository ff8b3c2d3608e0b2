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

// One segment's rows, whichever storage holds them: all of them in the work area (a
// capture loaded whole), or in pieces, some kept in the area and the rest left in the
// open file (a scan from the file, work_area.h). Its readers ask it and never which
// storage that is. A segment out of the area's range has no rows.
class RowSource {
 public:
  RowSource(const WorkArea* area, int segment);

  // The number of rows.
  std::size_t count() const {
    return track_ ? htrRowCount(*track_) : 0;
  }

  // One past the highest frame index among rows first .. first + count - 1, 0 for
  // none: from the pieces' own record when rows are left in the file (a take starts a
  // piece), so nothing is read.
  int frameSpan(std::size_t first, std::size_t count) const;

  // Reads rows first .. first + count - 1 into `out`; with `notes` (of the noted scan
  // that filled the area) also each row's line. Rows the area holds are a view of them,
  // rows left in the file are read again into out's buffers, each piece they lie in whole.
  // Returns 0, or the errno of a read that failed: EIO when the capture no longer reads
  // back as the scan read it (it changed since: other lines, rows, frames, or words whose
  // hash differs from the scan's; the rows are then not used). A range beyond the rows is
  // cut to them.
  // Throws std::bad_alloc when the buffers do not fit in memory.
  int read(const HtrScanNotes* notes, std::size_t first, std::size_t count, HtrRows* out) const;

 private:
  const WorkArea* area_;
  const SegmentTrack* track_ = nullptr;  // null: no such segment
  int segment_;
};

// Reads rows firstRow .. firstRow + count - 1 of segment `segment` into `out`, as
// RowSource::read does.
int htrReadRows(const WorkArea* area, const HtrScanNotes* notes, int segment, std::size_t firstRow,
                std::size_t count, HtrRows* out);

// The rows of `take`.
inline int htrReadTakeRows(const WorkArea* area, const HtrScanNotes* notes, const HtrTake& take,
                           HtrRows* out) {
  return htrReadRows(area, notes, take.segment, take.firstRow, take.rowCount, out);
}

}  // namespace pellmora

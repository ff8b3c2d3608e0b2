#pragma once

// The scan of a capture from its open file (htr_file_scan.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/work_area.h"

namespace pellmora::htr_internal {

// Scans area->source, read in chunks of `chunkBytes` bytes on `threads` threads (also on
// one), up to the size it had when opened, into `area` and, when not null, `notes`
// (reset first). Returns the number of segments with a section, as htrScan does. Throws
// KeptTextFull (scan_apply.h) when the lines it keeps outgrow the text's room.
int scanFileInChunks(WorkArea* area, HtrScanNotes* notes, int threads, std::size_t chunkBytes);

// Reads the lines area->text keeps (each ended by a line feed) again from area->source,
// the k-th at file offset keptAt[k]: true when each still holds those bytes. Lines near
// each other are read in one go.
bool keptLinesUnchanged(const WorkArea* area, const std::vector<std::uint64_t>& keptAt);

}  // namespace pellmora::htr_internal

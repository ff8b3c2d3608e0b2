#pragma once

// The scan's chunks, for its tests: htrScan and htrScanNoted on several
// threads cut the text into chunks of about SCAN_CHUNK_BYTES; tests cut it
// into chunks of a few bytes to reach every way a chunk may start and end.

#include <cstddef>

#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/work_area.h"

namespace pellmora::htr_internal {

inline constexpr std::size_t SCAN_CHUNK_BYTES = std::size_t{512} * 1024;

// htrScanNoted (htrScan when `notes` is null) on `threads` threads with
// chunks of about `chunkBytes` bytes.
int scanInChunks(WorkArea* area, HtrScanNotes* notes, int threads, std::size_t chunkBytes);

}  // namespace pellmora::htr_internal

#pragma once

// The load's pieces and the scan's chunks, sized by the caller: htrLoadFile
// on several threads reads a file in pieces of HTR_LOAD_PIECE_BYTES, htrScan
// and htrScanNoted cut the text into chunks of about HTR_SCAN_CHUNK_BYTES.
// Tests and fuzzing use pieces and chunks of a few bytes, to reach every way
// one may start and end.

#include <cstddef>

#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/work_area.h"

namespace pellmora {

inline constexpr std::size_t HTR_SCAN_CHUNK_BYTES = std::size_t{512} * 1024;
inline constexpr std::size_t HTR_LOAD_PIECE_BYTES = std::size_t{4} << 20;

// htrLoadFile on `threads` threads with pieces of `pieceBytes` bytes.
int htrLoadInPieces(WorkArea* area, const char* path, HtrLoadStatus* status, int threads,
                    std::size_t pieceBytes);

// htrOpenFile, which opens for a scan from the file any regular file of
// `streamBytes` bytes or more (so also a small one, for tests).
int htrOpenInChunks(WorkArea* area, const char* path, HtrLoadStatus* status, int threads,
                    std::size_t streamBytes);

// htrScanNoted (htrScan when `notes` is null) on `threads` threads with
// chunks of about `chunkBytes` bytes.
int htrScanInChunks(WorkArea* area, HtrScanNotes* notes, int threads, std::size_t chunkBytes);

}  // namespace pellmora

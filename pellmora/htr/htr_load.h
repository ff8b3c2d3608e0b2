#pragma once

// Loading a capture's text into the work area, whole, before the scan.

#include "pellmora/htr/work_area.h"

namespace pellmora {

// How a load went, for a caller that wants to say so.
struct HtrLoadStatus {
  int error = 0;          // errno of a failed open or read; 0 when neither failed
  bool cutAtNul = false;  // the file held a NUL: the text ends before it
};

// Reads the whole file `path` into area->text, cut at its first NUL. Returns 1
// when the file was opened, 0 when it could not be (then text is empty). A read
// error part-way keeps what was read before it, as if the file ended there.
// `status`, when not null, says which of these happened. With `threads` above
// 1, a large regular file is read in pieces on that many threads (parallel.h),
// with the same text and status as on one.
// Throws std::bad_alloc when the text does not fit in memory.
int htrLoadFile(WorkArea* area, const char* path, HtrLoadStatus* status = nullptr, int threads = 1);

}  // namespace pellmora

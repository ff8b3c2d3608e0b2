#pragma once

// The converter's one record per run: what the scanner finds in the capture,
// and the three file-name buffers the host's file requester fills. It lives
// on the heap for one activation and nothing of it survives the run.

#include "pellmora/abi/host_services.h"
#include "pellmora/htr/work_area.h"

namespace pellmora {

struct ConverterRun {
  // The capture's text and the scan's results.
  WorkArea capture;
  // Buffers of the file-request record: the picked file, the output prefix
  // and the requester's name buffer.
  char fullName[FILE_NAME_BUFFER_SIZE] = {};
  char directory[FILE_NAME_BUFFER_SIZE] = {};
  char nameBuffer[FILE_NAME_BUFFER_SIZE] = {};
};

}  // namespace pellmora

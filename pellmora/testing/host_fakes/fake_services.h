#pragma once

// The three services a converter run looks up, in memory, for tests: the
// "Scenes" directory and the capture the file requester picks are set before
// each run. Single-threaded, like the host.

#include "pellmora/abi/host_services.h"

namespace pellmora::testing {

// Sets the "Scenes" answer to `directory` plus a trailing separator (none is
// added when it already ends in '/'). Returns 1, or 0 when the answer would
// not fit the record's buffer (the answer is then unchanged).
int fakeSetDirectory(const char* directory);

// Sets the path the next file request answers. Returns 1, or 0 when it does
// not fit the record's buffer.
int fakeSetCapture(const char* path);

// The service lookup: "Info Messages 2", "File Request 2" and "Directory
// Info"; null for any other name.
void* fakeLookup(const char* name, int flags);

// "File Request 2": copies the capture path into record->fullName, or leaves
// it empty (as a cancel) when it does not fit.
int fakeFileRequest(int kind, FileRequestRecord* record);

// "Directory Info": the directory for "Scenes", null for any other kind.
const char* fakeDirectoryInfo(const char* kind);

}  // namespace pellmora::testing

#pragma once

// A capture opened once for its check and its conversion: both read the same open file,
// so a rename over the path, or a FIFO read a second time, cannot give the module other
// bytes than the check saw.

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace pellmora {

// One capture held open while it is checked and converted.
struct CaptureSource {
  int fd = -1;            // the capture, or the temporary copy of a capture that is no file
  std::string readPath;   // what the check and the module open: "/proc/self/fd/N", or a path
  bool copied = false;    // a FIFO, pipe or device read once into a temporary file
  struct stat before {};  // the file as the check is about to read it
  std::string namedCopy;  // a copy that had to be named (no /proc): removed at the end
  // The hash of a regular file's bytes as it was opened, so that a change the timestamps
  // do not show (a file system of one-second times, a writer through a shared mapping)
  // is still seen after the run.
  std::uint64_t contentHash = 0;
  bool hashed = false;
  int hashThreads = 1;  // the threads that read and hash it
  CaptureSource() = default;
  CaptureSource(const CaptureSource&) = delete;
  CaptureSource& operator=(const CaptureSource&) = delete;
  ~CaptureSource();
};

// The space a stream's copy leaves free on its file system, for the motion files and
// everyone else.
inline constexpr long long CAPTURE_COPY_FREE_MARGIN = 64LL << 20;

// Opens the capture at `path` once (O_RDONLY | O_CLOEXEC). A regular file or a directory
// is read where it is; anything else (a FIFO, a pipe, /dev/stdin, a device) is first
// copied once into an unnamed temporary file in `copyDirectory` or else /tmp, up to and
// with its first NUL (where the reader stops) and no further than `maxCapture` bytes or
// the free space there less CAPTURE_COPY_FREE_MARGIN. Returns "" or why the capture
// cannot be read (the system's reason, e.g. "No such file or directory", or the limit a
// stream went past). A regular file is hashed on `hashThreads` threads (none: it is not,
// for a caller that will not ask captureSourceUnchanged).
std::string openCaptureSource(const std::string& path, const std::string& copyDirectory,
                              long long maxCapture, CaptureSource* source, int hashThreads = 1);

// The most a stream's copy may take: `maxCapture`, or less when `freeBytes` (-1: not
// known) less the margin is smaller; and in `*limitName` the words for the limit.
long long streamCopyLimit(long long maxCapture, long long freeBytes, const std::string& directory,
                          std::string* limitName);

// True when the file behind `source` is still as it was when it was opened: the same size,
// modification time and change time, and for a regular file the same bytes (read again).
bool captureSourceUnchanged(const CaptureSource& source);

}  // namespace pellmora

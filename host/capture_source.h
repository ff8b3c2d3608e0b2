#pragma once

// A capture opened once for its check and its conversion: both read the same open file,
// so a rename over the path, or a FIFO read a second time, cannot give the module other
// bytes than the check saw.

#include <sys/stat.h>

#include <string>

namespace pellmora {

// One capture held open while it is checked and converted.
struct CaptureSource {
  int fd = -1;            // the capture, or the temporary copy of a capture that is no file
  std::string readPath;   // what the check and the module open: "/proc/self/fd/N", or a path
  bool copied = false;    // a FIFO, pipe or device read once into a temporary file
  struct stat before {};  // the file as the check is about to read it
  std::string namedCopy;  // a copy that had to be named (no /proc): removed at the end
  CaptureSource() = default;
  CaptureSource(const CaptureSource&) = delete;
  CaptureSource& operator=(const CaptureSource&) = delete;
  ~CaptureSource();
};

// Opens the capture at `path` once (O_RDONLY | O_CLOEXEC). A regular file or a directory
// is read where it is; anything else (a FIFO, a pipe, /dev/stdin, a device) is first
// copied once into an unnamed temporary file in `copyDirectory` or else /tmp. Returns ""
// or why the capture cannot be read (the system's reason, e.g. "No such file or directory").
std::string openCaptureSource(const std::string& path, const std::string& copyDirectory,
                              CaptureSource* source);

// True when the file behind `source` is still as it was when it was opened: the same size,
// modification time and change time.
bool captureSourceUnchanged(const CaptureSource& source);

}  // namespace pellmora

#pragma once

// Helpers shared by the fuzz targets: in-memory files with a path the
// readers can open, and a hard stop for a broken property.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pellmora::fuzz {

// Stops the run with a message; libFuzzer saves the input as a crash.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// A file that lives in memory and is reached through /proc/self/fd, so every
// run costs no disk and leaves nothing behind. Opening the path gives a fresh
// stream at offset 0, as a real file would.
class MemoryFile {
 public:
  MemoryFile() {
    fd_ = memfd_create("pellmora-fuzz", 0);
    if (fd_ < 0) fail("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() {
    close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the content with `size` bytes from `data`.
  void set(const uint8_t* data, size_t size) {
    if (ftruncate(fd_, 0) != 0) fail("ftruncate");
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) fail("pwrite");
      done += static_cast<size_t>(n);
    }
  }

  // Returns the whole content.
  std::string content() const {
    std::string out;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
      const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
      if (n < 0) fail("pread");
      if (n == 0) break;
      out.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return out;
  }

  const char* path() const {
    return path_.c_str();
  }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace pellmora::fuzz

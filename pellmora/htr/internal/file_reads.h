#pragma once

// Reading an open capture at an offset. Private to the load (htr_load.cpp),
// the scan from the file (htr_scanner.cpp) and the re-reading of its rows
// (htr_rows.cpp).

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace pellmora::htr_internal {

// Reads up to `size` bytes at `offset` into `into`, a megabyte at a time,
// through short reads and signals; returns the bytes read, and sets *error to
// the errno of a failed read.
inline std::size_t readAt(int fd, char* into, std::size_t size, std::uint64_t offset, int* error) {
  constexpr std::size_t PIECE = std::size_t{1} << 20;
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = size - done < PIECE ? size - done : PIECE;
    const ssize_t got = ::pread(fd, into + done, want, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) *error = errno;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace pellmora::htr_internal

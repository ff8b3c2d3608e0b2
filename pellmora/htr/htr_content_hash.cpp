#include "pellmora/htr/htr_content_hash.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "pellmora/htr/internal/file_reads.h"

namespace pellmora {

bool htrHashOpenFile(int fd, std::uint64_t* hash) {
  constexpr std::size_t PIECE = std::size_t{1} << 20;
  std::vector<char> buffer(PIECE);
  std::uint64_t h = HTR_HASH_SEED;
  for (std::uint64_t at = 0;; at += PIECE) {
    int error = 0;
    const std::size_t got = htr_internal::readAt(fd, buffer.data(), PIECE, at, &error);
    if (error != 0) return false;
    h = htrHashBytes(h, buffer.data(), got);
    if (got < PIECE) break;  // the end of the file
  }
  *hash = h;
  return true;
}

}  // namespace pellmora

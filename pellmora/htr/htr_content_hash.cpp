#include "pellmora/htr/htr_content_hash.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "pellmora/htr/internal/file_reads.h"
#include "pellmora/parallel/parallel.h"

namespace pellmora {

bool htrHashOpenFile(int fd, std::uint64_t* hash, int threads) {
  constexpr std::size_t PIECE = std::size_t{1} << 20;
  // Each whole piece of the size the file has now is hashed on its own, on the threads;
  // the pieces' hashes are then mixed in order, so the hash does not depend on the threads.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size > 0 ? info.st_size : 0);
  const auto known = static_cast<int>(size / PIECE);
  if (threads < 1) threads = 1;
  std::vector<std::uint64_t> pieces(static_cast<std::size_t>(known), 0);
  std::vector<std::vector<char>> buffers(static_cast<std::size_t>(threads));
  std::atomic<int> failed{0};
  std::atomic<int> shortRead{0};
  runParallel(known, threads, [&](int worker, int index) {
    std::vector<char>& buffer = buffers[static_cast<std::size_t>(worker)];
    buffer.resize(PIECE);
    int error = 0;
    const std::size_t got = htr_internal::readAt(fd, buffer.data(), PIECE,
                                                 static_cast<std::uint64_t>(index) * PIECE, &error);
    if (error != 0) failed.store(error);
    if (got < PIECE) shortRead.store(1);  // the file shrank meanwhile
    pieces[static_cast<std::size_t>(index)] = htrHashBytes(HTR_HASH_SEED, buffer.data(), got);
  });
  if (failed.load() != 0) return false;
  std::uint64_t h = HTR_HASH_SEED;
  for (const std::uint64_t piece : pieces) h = htrHashWord(h, piece);
  // The rest, a piece at a time up to the end of the file (the last one short, perhaps
  // empty): the end as the file has it, also when it grew meanwhile.
  std::vector<char> buffer(PIECE);
  for (std::uint64_t at = static_cast<std::uint64_t>(known) * PIECE; shortRead.load() == 0;
       at += PIECE) {
    int error = 0;
    const std::size_t got = htr_internal::readAt(fd, buffer.data(), PIECE, at, &error);
    if (error != 0) return false;
    h = htrHashWord(h, htrHashBytes(HTR_HASH_SEED, buffer.data(), got));
    if (got < PIECE) break;
  }
  *hash = htrHashWord(h, shortRead.load());
  return true;
}

}  // namespace pellmora

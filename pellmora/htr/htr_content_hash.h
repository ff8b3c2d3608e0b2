#pragma once

// Fast hashes of a capture's bytes (not cryptographic), to tell whether bytes read again
// are the bytes read before: a whole capture file before and after a run (htrHashBytes:
// eight bytes at a time multiplied and rotated, in four independent lanes so the
// multiplies overlap), and a row's words when the scan leaves it in the file and when it
// is read back (RowHash, htr_rows.h: built word by word as the row is read, with products
// that do not wait on each other, so the scan's own work hides them).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pellmora {

inline constexpr std::uint64_t HTR_HASH_SEED = 0x243F6A8885A308D3ULL;

// Mixes one 64-bit word into `hash`.
inline std::uint64_t htrHashWord(std::uint64_t hash, std::uint64_t word) {
  hash ^= word * 0x9E3779B97F4A7C15ULL;
  hash = (hash << 31) | (hash >> 33);
  return hash * 0xC2B2AE3D27D4EB4FULL;
}

// The hash of `size` bytes at `bytes`, continuing `hash` (HTR_HASH_SEED to start). The same
// bytes in the same pieces give the same hash; the length counts, so bytes of zeros of
// different lengths differ.
inline std::uint64_t htrHashBytes(std::uint64_t hash, const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::size_t left = size;
  if (left >= 32) {
    std::uint64_t lanes[4] = {hash, hash ^ 0x13198A2E03707344ULL, hash ^ 0xA4093822299F31D0ULL,
                              hash ^ 0x082EFA98EC4E6C89ULL};
    for (; left >= 32; left -= 32, p += 32) {
      for (std::size_t lane = 0; lane < 4; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, p + 8 * lane, 8);
        lanes[lane] = htrHashWord(lanes[lane], word);
      }
    }
    hash = htrHashWord(htrHashWord(htrHashWord(lanes[0], lanes[1]), lanes[2]), lanes[3]);
  }
  for (; left >= 8; left -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    hash = htrHashWord(hash, word);
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, left);
    hash = htrHashWord(hash, word);
  }
  return htrHashWord(hash, size);
}

// Keys of the row hash: two for each of 32 places of eight bytes.
struct RowHashKeys {
  std::uint32_t key[64] = {};
  constexpr RowHashKeys() {
    std::uint64_t x = HTR_HASH_SEED;
    for (std::uint32_t& k : key) {
      // splitmix64's steps: keys with no pattern, the same on every machine.
      x += 0x9E3779B97F4A7C15ULL;
      std::uint64_t z = x;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      k = static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }
  }
};
inline constexpr RowHashKeys ROW_HASH_KEYS;

// The hash of a row, built a word at a time as the row is read (htrRowHashAdd), so that it
// costs no pass of its own and no loop whose end depends on the row's length. Each eight
// bytes of a word, as two 32-bit halves offset by the keys of its place, are multiplied
// (the halves mixed, every piece weighed by its place) and the products summed, the
// piece itself added so that a half whose offset comes to 0 still counts; every 32 places
// the sum is mixed. The words count, their bytes and their order, not what lies between
// them (spaces or tabs, comments).
struct RowHash {
  std::uint64_t sum = 0;
  std::uint32_t place = 0;
};

// Adds eight bytes of a word to `row`.
inline void htrRowHashPiece(RowHash* row, std::uint64_t piece) {
  const std::size_t key = std::size_t{2} * row->place;
  const std::uint32_t low = static_cast<std::uint32_t>(piece) + ROW_HASH_KEYS.key[key];
  const std::uint32_t high = static_cast<std::uint32_t>(piece >> 32) + ROW_HASH_KEYS.key[key + 1];
  row->sum += std::uint64_t{low} * high + piece;
  if (++row->place == 32) {
    row->sum = htrHashWord(HTR_HASH_SEED, row->sum);
    row->place = 0;
  }
}

// Adds the word of `size` bytes at `word` (`readable` bytes may be read from it: the word
// and what follows it in the same buffer) to `row`.
inline void htrRowHashAdd(RowHash* row, const char* word, std::size_t size, std::size_t readable) {
  if (size <= 8 && readable >= 8) {
    // One load of eight bytes, those past the word masked off: the common short word.
    std::uint64_t piece;
    std::memcpy(&piece, word, 8);
    if (size < 8) piece &= (std::uint64_t{1} << (8 * size)) - 1;
    htrRowHashPiece(row, piece ^ (std::uint64_t{size} << 59));
    return;
  }
  for (std::size_t at = 0;; at += 8) {
    const std::size_t take = size - at < 8 ? size - at : 8;
    std::uint64_t piece = 0;
    std::memcpy(&piece, word + at, take);
    // The word's length marks its last piece, so "12" "3" and "1" "23" differ.
    if (at + 8 >= size) {
      htrRowHashPiece(row, piece ^ (std::uint64_t{take} << 59));
      return;
    }
    htrRowHashPiece(row, piece);
  }
}

// The row's hash, once its words are added.
inline std::uint64_t htrRowHashEnd(const RowHash& row) {
  return htrHashWord(htrHashWord(HTR_HASH_SEED, row.sum), row.place);
}

// The hash of every byte of the open file `fd` from its start to its end, read with pread
// in whole pieces of 1 MiB, each hashed on its own on `threads` threads and mixed in order
// (so the same bytes always hash alike, whatever the threads); false when a read fails.
bool htrHashOpenFile(int fd, std::uint64_t* hash, int threads = 1);

}  // namespace pellmora

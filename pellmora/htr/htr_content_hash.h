#pragma once

// Fast hashes of a capture's bytes (not cryptographic), to tell whether bytes read again
// are the bytes read before: a whole capture file before and after a run (htrHashBytes:
// eight bytes at a time multiplied and rotated, in four independent lanes so the
// multiplies overlap), and a row's words when the scan leaves it in the file and when it
// is read back (htrHashRow, htr_rows.h: a short stretch, hashed with products that do
// not wait on each other, so the scan's own work hides them).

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

// Keys of the row hash: two for each eight bytes of a stretch of 256.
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

// The hash of a row's `size` bytes at `bytes`. Each eight bytes, as two 32-bit halves each
// offset by a key of its place, are multiplied (the halves of every word mixed, every word
// weighed by its place) and the products summed, the word itself added so that a half
// whose offset comes to 0 still counts; the sum of each 256 bytes, begun from the hash so
// far (at first the size), is mixed once.
inline std::uint64_t htrHashRow(const char* bytes, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto term = [](std::uint64_t word, std::size_t place) {
    const std::uint32_t low = static_cast<std::uint32_t>(word) + ROW_HASH_KEYS.key[2 * place];
    const std::uint32_t high =
        static_cast<std::uint32_t>(word >> 32) + ROW_HASH_KEYS.key[2 * place + 1];
    return std::uint64_t{low} * high + word;
  };
  std::uint64_t hash = size;
  std::size_t left = size;
  do {
    std::uint64_t sum = hash;
    std::size_t place = 0;
    for (; place < 32 && left >= 8; ++place, left -= 8, p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      sum += term(word, place);
    }
    if (place < 32 && left > 0) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, left);
      sum += term(word, place);
      left = 0;
    }
    hash = htrHashWord(HTR_HASH_SEED, sum);
  } while (left > 0);
  return hash;
}

// The hash of every byte of the open file `fd` from its start to its end, read with pread
// in whole pieces of 1 MiB (so the same bytes always hash alike); false when a read fails.
bool htrHashOpenFile(int fd, std::uint64_t* hash);

}  // namespace pellmora

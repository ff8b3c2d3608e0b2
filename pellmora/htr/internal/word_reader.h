#pragma once

// The scanner's words: whitespace, comments and line ends of the capture
// text, read in place. Private to the scanner (htr_scanner.cpp).

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pellmora::htr_internal {

// Whitespace: space, tab, vertical tab and form feed within a line; line
// feed and carriage return end it.
inline constexpr unsigned char BLANK = 1;
inline constexpr unsigned char LINE_END = 2;
struct SpaceTable {
  unsigned char kind[256] = {};
  constexpr SpaceTable() {
    for (unsigned char c : {' ', '\t', '\v', '\f'}) kind[c] = BLANK;
    for (unsigned char c : {'\n', '\r'}) kind[c] = LINE_END;
  }
};
inline constexpr SpaceTable SPACES;

inline bool isSpace(char c) {
  return SPACES.kind[static_cast<unsigned char>(c)] != 0;
}

// Returns the end of the word that starts at `p`: the first whitespace
// character or `end`. Eight bytes at a time find the first byte below 0x21,
// where every whitespace character lies; a control character there that is
// not whitespace belongs to the word, and the search goes on after it.
// Kept inline in both scans (the conversion's and the check's), where it is
// the inner loop.
[[gnu::always_inline]] inline const char* wordEnd(const char* p, const char* end) {
  constexpr std::uint64_t ONES = 0x0101010101010101ull;
  constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
  // The byte order puts the first byte lowest only on little-endian machines.
  while (std::endian::native == std::endian::little && end - p >= 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, p, sizeof chunk);
    // The lowest flagged byte is the first one below 0x21 (flags above it may
    // be borrows, and are not used).
    const std::uint64_t below = (chunk - ONES * 0x21) & ~chunk & HIGHS;
    if (below == 0) {
      p += 8;
      continue;
    }
    p += std::countr_zero(below) / 8;
    if (isSpace(*p)) return p;
    ++p;
  }
  while (p < end && !isSpace(*p)) ++p;
  return p;
}

// Words of the capture text, read in place. `line` is counted only when a
// caller asks for line numbers (LF, CR and CRLF each end one line).
struct WordReader {
  const char* pos;
  const char* end;
  int line = 1;
};

// Finds the next word, skipping whitespace and comments (a word starting with
// '#' and the rest of its line, up to a LF or CR). Sets *newLine when a line
// end lies before the word. Returns false at the end of the text.
template <bool COUNT_LINES>
inline bool nextWord(WordReader* reader, std::string_view* word, bool* newLine) {
  const char* p = reader->pos;
  const char* end = reader->end;
  unsigned seen = 0;
  for (;;) {
    while (p < end) {
      const unsigned kind = SPACES.kind[static_cast<unsigned char>(*p)];
      if (kind == 0) break;
      seen |= kind;
      if constexpr (COUNT_LINES) {
        // A CR directly before a LF ends no line of its own.
        // The count stops at INT_MAX lines rather than overflow.
        if (kind == LINE_END && (*p == '\n' || p + 1 == end || p[1] != '\n') &&
            reader->line < INT_MAX)
          ++reader->line;
      }
      ++p;
    }
    if (p == end) {
      reader->pos = p;
      *newLine = (seen & LINE_END) != 0;
      return false;
    }
    if (*p != '#') break;
    // The comment runs to the end of its line, whichever line end the file
    // uses: a lone CR ends it too, or a CR-only capture would be one comment.
    while (p < end && *p != '\n' && *p != '\r') ++p;
  }
  const char* start = p;
  p = wordEnd(p, end);
  reader->pos = p;
  *word = std::string_view(start, static_cast<std::size_t>(p - start));
  *newLine = (seen & LINE_END) != 0;
  return true;
}

}  // namespace pellmora::htr_internal

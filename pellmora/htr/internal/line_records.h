#pragma once

// The chunk pass's reading of lines: each line's words, parsed as a data row
// would be, for the scan to take whole or read again word by word. Private to
// the scanner (htr_scanner.cpp) and the re-reading of rows left in the file
// (htr_rows.cpp), which must read them by the very same rules.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pellmora/htr/htr_content_hash.h"
#include "pellmora/htr/htr_numbers.h"
#include "pellmora/htr/internal/word_reader.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/text/char_class.h"

namespace pellmora::htr_internal {

// Words of a row are counted up to here, far beyond any row's length.
inline constexpr int FIELD_COUNT_LIMIT = 1 << 30;

// A word of the form "[...]" of two characters or more: a section header.
inline bool isBracketed(std::string_view token) {
  return token.size() >= 2 && token.front() == '[' && token.back() == ']';
}

inline bool isMissingValue(float value) {
  return value >= MISSING_DATA_MAGNITUDE || value <= -MISSING_DATA_MAGNITUDE;
}

// One line of the text as the chunk pass read it: enough for the apply pass
// to take a data row without its words, or to read its words again.
struct LineRecord {
  // The row it stores, if it stores one; frameIndex holds its frame number
  // (its first word) until the row is applied, when the frame base is known.
  FrameRow row;
  const char* begin;  // its first word
  const char* end;    // the end of its last word
  int line;           // within its chunk, from 1
  int words;          // its word count, stopping as fieldIndex stops
  bool newLine;       // a line end lies before its first word
  bool plain;         // none of its words is a header or keyword
  bool extraAllOne;   // its words from the eighth on all read 1 (counted for notes only)
  // With HASHED, the hash of its words (RowHash), for a plain line: what its reading
  // back must find again.
  std::uint64_t hash = 0;
};

// What the chunk pass found in one chunk of the text.
struct ChunkRecords {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool afterLineEnd = false;  // it starts right after a line feed
  std::vector<LineRecord> lines;
  int lineEnds = 0;         // line ends in the chunk
  bool endNewLine = false;  // a line end lies after its last word (or in it, wordless)
  // A chunk read from the open file: its bytes, where `begin` lies in the
  // file, and whether the text ends in it (at a NUL, or where a read failed
  // or came short, with the errno of a failure).
  CaptureText bytes;
  std::uint64_t offset = 0;
  bool endsText = false;
  bool nul = false;
  int error = 0;
};

// A header word of the format: writers differ in its letter case.
inline bool isHeaderWord(std::string_view token, std::string_view name) {
  return text::equalsIgnoringCase(token, name);
}

inline bool isKeyword(std::string_view token) {
  return isBracketed(token) || isHeaderWord(token, "NumFrames") ||
         isHeaderWord(token, "EulerRotationOrder") || isHeaderWord(token, "RotationUnits");
}

// Reads the chunk's words line by line, parsing each as a data row would be;
// lines with a header or keyword keep only where their words lie. Without
// VALUES a row keeps its frame number and word count but not its values (nor
// its missing-data marker): the scan from the file leaves those to the
// reading back. With HASHED each plain line's words are hashed (LineRecord::hash).
template <bool NOTED, bool VALUES = true, bool HASHED = false>
inline void readChunk(ChunkRecords* chunk) {
  WordReader reader{chunk->begin, chunk->end};
  std::string_view word;
  bool newLine = false;
  chunk->lines.reserve(static_cast<std::size_t>(chunk->end - chunk->begin) / 32 + 1);
  LineRecord* record = nullptr;
  // Every chunk but the text's first starts after a line feed, which its own reader never sees.
  const bool afterLineEnd = chunk->afterLineEnd;
  RowHash rowHash;
  const auto finish = [&rowHash](LineRecord* done) {
    done->row.fieldCount = done->words > ROW_VALUES ? ROW_VALUES : done->words - 1;
    if constexpr (HASHED) {
      if (done->plain) done->hash = htrRowHashEnd(rowHash);
      rowHash = RowHash{};
    }
  };
  while (nextWord<NOTED>(&reader, &word, &newLine)) {
    if (!record || newLine) {
      if (record) finish(record);
      chunk->lines.push_back(LineRecord{FrameRow{0, 0, {}, 0}, word.data(), nullptr, reader.line, 0,
                                        newLine || (!record && afterLineEnd), true, true, 0});
      record = &chunk->lines.back();
    }
    record->end = word.data() + word.size();
    if constexpr (HASHED)
      htrRowHashAdd(&rowHash, word.data(), word.size(),
                    static_cast<std::size_t>(chunk->end - word.data()));
    const int index = record->words;
    if (index < FIELD_COUNT_LIMIT) record->words = index + 1;
    if (!record->plain) continue;
    if (isKeyword(word)) {
      record->plain = false;
    } else if (index == 0) {
      record->row.frameIndex = htrIntegerValue(word);
    } else if (index <= ROW_VALUES + 1) {
      if constexpr (VALUES) {
        const float value = htrRealValue(word);
        if (index <= ROW_VALUES) record->row.values[index - 1] = value;
        if (isMissingValue(value)) record->row.missing = 1;
        if constexpr (NOTED) {
          if (index == ROW_VALUES + 1 && value != 1.0f) record->extraAllOne = false;
        }
      } else if constexpr (NOTED) {
        if (index == ROW_VALUES + 1 && htrRealValue(word) != 1.0f) record->extraAllOne = false;
      }
    } else if constexpr (NOTED) {
      if (record->extraAllOne && htrRealValue(word) != 1.0f) record->extraAllOne = false;
    }
  }
  if (record) finish(record);
  chunk->lineEnds = reader.line - 1;
  chunk->endNewLine = newLine;
}

}  // namespace pellmora::htr_internal

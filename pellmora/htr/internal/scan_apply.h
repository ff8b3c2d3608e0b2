#pragma once

// Applying a scan to the work area: what each word does, read word by word (the
// keyword, the section header, a data row's fields, a base-position row), and what a
// chunk's lines do, plain data lines at once, in text order. The text in memory and
// the open file are applied alike; only where a line's bytes live differs.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "pellmora/htr/htr_content_hash.h"
#include "pellmora/htr/htr_numbers.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/internal/line_records.h"
#include "pellmora/htr/internal/notes_recorder.h"
#include "pellmora/htr/internal/word_reader.h"
#include "pellmora/htr/work_area.h"

namespace pellmora::htr_internal {

// The scanner's state beyond the keyword, which lives in the work area.
struct ScanState {
  // Words of the current row read so far, or -1 right after a keyword or
  // header (that word itself then makes it 0). Stops counting far beyond any
  // row's length.
  int fieldIndex = -1;
  int frameNumber = 0;
  int track = -1;  // index in area->segments of the section being read
  bool frameBaseKnown = false;
  bool rowStored = false;          // the current data row has a FrameRow
  bool sectionStart = false;       // no row of the current section stored yet
  const char* position = nullptr;  // where the word after the current one starts
  const char* textEnd = nullptr;
  std::size_t rowsLeftToReserve = 0;  // what all sections together may still reserve
  // A scan from the open file: the rows of plain lines are left in it, as
  // pieces of their segments (work_area.h).
  bool streamed = false;
  bool runOpen = false;           // the last line applied left its row (or none) in the current run
  bool pieceBreak = false;        // the next row starts a piece: the first of a section
  bool firstWordPending = false;  // the text's first word, never interpreted, is still to come
  // Where each line the text keeps lies in the file (its offset; its bytes are in the
  // text), so that the scan can read them again once it ends.
  std::vector<std::uint64_t> keptAt;
  // The section the skeleton reader (htr_skeleton.h) would be in: whose rows
  // the text must keep although the scan takes them whole.
  enum class Skeleton : std::uint8_t { HEADER, HIERARCHY, BASE_POSITION, OTHER };
  Skeleton skeleton = Skeleton::HEADER;
  // Each listed name: its index in area->segmentNames and the index in
  // area->segments of its track, or -1 while no section of it has been seen.
  struct Listed {
    int name;
    int track;
  };
  std::unordered_map<std::string_view, Listed> listed;
};

inline bool readsRows(ScanKeyword keyword) {
  return keyword == ScanKeyword::BASE_POSITION || keyword == ScanKeyword::READ_ITEM_KEY_FRAME;
}

template <typename Notes>
void endRow(const WorkArea* area, const ScanState* state, Notes* notes, bool textEnd) {
  if (readsRows(area->keyword) && state->fieldIndex > 0)
    notes->onRowEnd(area->keyword, state->fieldIndex, textEnd);
}

template <typename Notes>
void startKeyword(WorkArea* area, ScanState* state, Notes* notes, ScanKeyword keyword) {
  endRow(area, state, notes, false);
  area->keyword = keyword;
  state->fieldIndex = -1;
}

// Sizes a new section's row log for the announced frame count, but never for
// more rows than the rest of the text can hold (a row takes 16 bytes or more),
// and all sections together never for more rows than the whole text can hold,
// so a false count cannot claim memory the capture does not back.
inline void reserveRows(const WorkArea* area, ScanState* state, SegmentTrack* track) {
  if (state->rowsLeftToReserve == 0) return;
  const std::size_t remaining = static_cast<std::size_t>(state->textEnd - state->position);
  std::size_t rows = static_cast<std::size_t>(area->frameCount < 0 ? 0 : area->frameCount);
  if (rows > remaining / 16) rows = remaining / 16;
  if (rows > state->rowsLeftToReserve) rows = state->rowsLeftToReserve;
  track->rows.reserve(rows);
  state->rowsLeftToReserve -= rows;
}

// A section header: "[BasePosition]", a listed segment's header, which starts
// or resumes that segment's section, or any other, which ends the section so
// that its words are ignored.
template <typename Notes>
void readHeader(WorkArea* area, ScanState* state, Notes* notes, std::string_view token) {
  if (isHeaderWord(token, "[BasePosition]")) {
    startKeyword(area, state, notes, ScanKeyword::BASE_POSITION);
    notes->onBasePosition();
    return;
  }
  const auto listed = state->listed.find(token.substr(1, token.size() - 2));
  if (listed == state->listed.end()) {
    startKeyword(area, state, notes, ScanKeyword::NONE);
    notes->onOtherHeader(token);
    return;
  }
  startKeyword(area, state, notes, ScanKeyword::READ_ITEM_KEY_FRAME);
  const bool resumed = listed->second.track >= 0;
  if (!resumed) {
    // The first section of a segment gives it the next motion file.
    listed->second.track = static_cast<int>(area->segments.size());
    area->segments.push_back(SegmentTrack{listed->first, {}, {}});
    reserveRows(area, state, &area->segments.back());
  }
  state->track = listed->second.track;
  state->sectionStart = true;
  notes->onSection(area->segments[static_cast<std::size_t>(state->track)], state->track, resumed);
}

// The first stored row of a section: a section of a segment with rows whose
// first frame is not above the segment's last starts a new take of it.
template <typename Notes>
void startSectionRows(ScanState* state, Notes* notes, SegmentTrack* track, int frameIndex) {
  state->sectionStart = false;
  state->pieceBreak = true;
  const bool hasRows = state->streamed ? !track->pieces.empty() : !track->rows.empty();
  const int lastFrame = !hasRows          ? 0
                        : state->streamed ? track->pieces.back().lastFrame
                                          : track->rows.back().frameIndex;
  const bool newTake = hasRows && frameIndex <= lastFrame;
  if (newTake) track->takeStarts.push_back(htrRowCount(*track));
  notes->onSectionRows(newTake);
}

// The piece a new row of `track` joins: the last one, when it is of the
// same kind and no section started since, else a new one.
inline RowPiece* pieceFor(ScanState* state, SegmentTrack* track, bool kept) {
  const bool joins = !state->pieceBreak && !track->pieces.empty() &&
                     track->pieces.back().kept == kept && (kept || state->runOpen);
  if (!joins) {
    RowPiece piece;
    piece.firstRow = htrRowCount(*track);
    piece.kept = kept;
    if (kept) piece.begin = track->rows.size();
    track->pieces.push_back(piece);
    state->pieceBreak = false;
  }
  return &track->pieces.back();
}

// Counts a row in `piece`.
inline void addToPiece(RowPiece* piece, int frameIndex) {
  ++piece->rowCount;
  if (frameIndex > piece->highestFrame) piece->highestFrame = frameIndex;
  piece->lastFrame = frameIndex;
}

// One word of a data row, by its field position.
template <typename Notes>
void readDataField(WorkArea* area, ScanState* state, Notes* notes, std::string_view token) {
  const int field = state->fieldIndex;
  if (field == 0) {
    state->frameNumber = htrIntegerValue(token);
    if (!state->frameBaseKnown) {
      // Captures count their frames from 0 or from 1: the first row decides.
      area->frameBase = state->frameNumber == 0 ? 0 : 1;
      state->frameBaseKnown = true;
    }
    state->rowStored = false;
    state->fieldIndex = 1;
    notes->onRowStart();
    return;
  }
  if (field >= 1 && field <= ROW_VALUES) {
    SegmentTrack& track = area->segments[static_cast<std::size_t>(state->track)];
    if (field == 1) {
      if (state->frameNumber >= area->frameBase && state->frameNumber <= MAX_FRAME_NUMBER) {
        const int frameIndex = state->frameNumber - area->frameBase;
        if (state->sectionStart) startSectionRows(state, notes, &track, frameIndex);
        if (state->streamed) addToPiece(pieceFor(state, &track, true), frameIndex);
        track.rows.push_back(FrameRow{frameIndex, 0, {}, 0});
        state->rowStored = true;
        notes->onRowStored(state->track);
      } else {
        notes->onRowSkipped();
      }
    }
    if (state->rowStored) {
      FrameRow& row = track.rows.back();
      const float value = htrRealValue(token);
      row.values[field - 1] = value;
      row.fieldCount = field;
      if (isMissingValue(value)) row.missing = 1;
    }
  } else if (field == ROW_VALUES + 1 && state->rowStored) {
    // The scale column is not converted, but its marker makes the frame missing.
    SegmentTrack& track = area->segments[static_cast<std::size_t>(state->track)];
    if (isMissingValue(htrRealValue(token))) track.rows.back().missing = 1;
  }
  if constexpr (!std::is_same_v<Notes, NoScanNotes>) {
    if (field > ROW_VALUES) notes->onExtraWord(field, htrRealValue(token));
  }
  // Words after the row's six values are ignored.
  if (field < FIELD_COUNT_LIMIT) state->fieldIndex = field + 1;
}

// One word of a base-position row: the first is a segment name.
template <typename Notes>
void readBaseField(WorkArea* area, ScanState* state, Notes* notes, std::string_view token) {
  const int field = state->fieldIndex;
  if (field == 0) {
    notes->onRowStart();
    // A name listed again is the same segment.
    const auto added = state->listed.emplace(
        token, ScanState::Listed{static_cast<int>(area->segmentNames.size()), -1});
    if (added.second) {
      area->segmentNames.push_back(token);
      area->nameCount = static_cast<int>(area->segmentNames.size());
    }
    notes->onName(added.first->second.name, !added.second, added.first->first);
  } else if (field <= ROW_VALUES) {
    if constexpr (!std::is_same_v<Notes, NoScanNotes>)
      notes->onBaseValue(field, htrRealValue(token));
  } else if constexpr (!std::is_same_v<Notes, NoScanNotes>) {
    // The eighth word of a base row is the bone length; the words after it are extra.
    if (field > ROW_VALUES + 1) notes->onExtraWord(field, htrRealValue(token));
  }
  if (field < FIELD_COUNT_LIMIT) state->fieldIndex = field + 1;
}

// A keyword's value word: field 0 is the value, earlier words only advance.
inline bool isValueWord(ScanState* state) {
  if (state->fieldIndex == 0) return true;
  ++state->fieldIndex;
  return false;
}

template <typename Notes>
void interpret(WorkArea* area, ScanState* state, Notes* notes, std::string_view token,
               bool newLine) {
  // A row is a line: a line end starts the next row.
  if (newLine && readsRows(area->keyword)) {
    endRow(area, state, notes, false);
    state->fieldIndex = 0;
  }
  notes->onWord(area->keyword, token);
  if (isBracketed(token)) {
    readHeader(area, state, notes, token);
  } else if (isHeaderWord(token, "NumFrames")) {
    startKeyword(area, state, notes, ScanKeyword::NUM_FRAMES);
  } else if (isHeaderWord(token, "EulerRotationOrder")) {
    startKeyword(area, state, notes, ScanKeyword::EULER_ROTATION_ORDER);
  } else if (isHeaderWord(token, "RotationUnits")) {
    startKeyword(area, state, notes, ScanKeyword::ROTATION_UNITS);
  }

  switch (area->keyword) {
    case ScanKeyword::READ_ITEM_KEY_FRAME: readDataField(area, state, notes, token); break;
    case ScanKeyword::NUM_FRAMES:
      if (isValueWord(state)) {
        const int count = htrIntegerValue(token);
        area->frameCount = count < 0 ? 0 : count;
        area->keyword = ScanKeyword::NONE;
        notes->onEntry(ScanKeyword::NUM_FRAMES, token);
      }
      break;
    case ScanKeyword::EULER_ROTATION_ORDER:
      if (isValueWord(state)) {
        const int order = htrRotationOrderIndex(token);
        if (order >= 0) area->rotationOrder = order;
        area->keyword = ScanKeyword::NONE;
        notes->onEntry(ScanKeyword::EULER_ROTATION_ORDER, token);
      }
      break;
    case ScanKeyword::ROTATION_UNITS:
      if (isValueWord(state)) {
        const int units = htrRotationUnitsValue(token);
        if (units >= 0) area->rotationUnits = units;
        area->keyword = ScanKeyword::NONE;
        notes->onEntry(ScanKeyword::ROTATION_UNITS, token);
      }
      break;
    case ScanKeyword::BASE_POSITION:
      if (state->fieldIndex < 0) {
        state->fieldIndex = 0;  // the header word itself
      } else {
        readBaseField(area, state, notes, token);
      }
      break;
    case ScanKeyword::NONE: break;
  }
}

// Resets everything the scan fills; the text stays.
inline void resetScanResults(WorkArea* area) {
  area->frameLines = FrameLineRows{};
  area->keyword = ScanKeyword::NONE;
  area->segmentNames.clear();
  area->segments.clear();
  area->frameCount = 0;
  area->nameCount = 0;
  area->frameBase = 1;
  area->rotationOrder = HTR_DEFAULT_ROTATION_ORDER;
  area->rotationUnits = ROTATION_DEGREES;
}

// A plain line in a segment's section takes the way the word-by-word scan
// would: the row before it ends, its words make one data row.
template <typename Notes>
void applyDataRow(WorkArea* area, ScanState* state, Notes* notes, const LineRecord& record,
                  const ChunkRecords& chunk, int line) {
  endRow(area, state, notes, false);
  state->frameNumber = record.row.frameIndex;
  if (!state->frameBaseKnown) {
    area->frameBase = state->frameNumber == 0 ? 0 : 1;
    state->frameBaseKnown = true;
  }
  state->rowStored = false;
  notes->onRowStart();
  const int words = record.words;
  if (words >= 2) {
    if (state->frameNumber >= area->frameBase && state->frameNumber <= MAX_FRAME_NUMBER) {
      SegmentTrack& track = area->segments[static_cast<std::size_t>(state->track)];
      const int frameIndex = state->frameNumber - area->frameBase;
      if (state->sectionStart) startSectionRows(state, notes, &track, frameIndex);
      state->rowStored = true;
      if (state->streamed) {
        // Left in the file: its piece knows where, and reads it again when asked.
        RowPiece* piece = pieceFor(state, &track, false);
        const auto at = [&chunk](const char* p) {
          return chunk.offset + static_cast<std::uint64_t>(p - chunk.begin);
        };
        if (piece->rowCount == 0) {
          piece->begin = at(record.begin);
          piece->firstLine = line;
          piece->contentHash = HTR_HASH_SEED;
        }
        piece->end = at(record.end);
        piece->contentHash = htrHashWord(piece->contentHash, record.hash);
        addToPiece(piece, frameIndex);
        state->runOpen = true;
      } else {
        track.rows.push_back(record.row);
        track.rows.back().frameIndex = frameIndex;
        notes->onRowStored(state->track);
      }
    } else {
      notes->onRowSkipped();
    }
  }
  if constexpr (!std::is_same_v<Notes, NoScanNotes>) {
    if (words > ROW_VALUES + 1 && !record.extraAllOne) notes->onExtraWord(ROW_VALUES + 1, 0.0f);
  }
  state->fieldIndex = words;
}

// Thrown when the lines a scan from the file keeps outgrow the room the text
// was given: the capture is then loaded and scanned whole instead.
struct KeptTextFull {};

// Room for the lines a scan from the file keeps: far beyond what the headers,
// names and entries of any real capture take; a capture whose every line must
// be kept is loaded whole instead.
inline constexpr std::size_t KEPT_TEXT_BYTES = std::size_t{16} << 20;

// Keeps [begin, end) as a line of the text, the capture's line `line`, and
// returns where the copy starts. The text's room is set before the scan, so a
// copy never moves: names and notes point into it.
inline const char* keepLine(WorkArea* area, const char* begin, const char* end, int line) {
  CaptureText& text = area->text;
  const auto size = static_cast<std::size_t>(end - begin);
  if (text.capacity() - text.size() < size + 1) throw KeptTextFull{};
  const std::size_t at = text.size();
  text.insert(text.end(), begin, end);
  text.push_back('\n');
  area->textLines.push_back(line);
  return text.data() + at;
}

// The skeleton reader's section after a line whose first word is `first`.
inline ScanState::Skeleton skeletonSection(ScanState::Skeleton section, std::string_view first) {
  if (!isBracketed(first)) return section;
  if (isHeaderWord(first, "[Header]")) return ScanState::Skeleton::HEADER;
  if (isHeaderWord(first, "[SegmentNames&Hierarchy]")) return ScanState::Skeleton::HIERARCHY;
  if (isHeaderWord(first, "[BasePosition]")) return ScanState::Skeleton::BASE_POSITION;
  return ScanState::Skeleton::OTHER;
}

// Applies one chunk's lines in text order: plain lines of a segment's section
// at once, every other line word by word. `firstLine` is the text's line on
// which the chunk starts. A scan from the file first copies into the text
// every line it reads word by word, and the plain lines the skeleton reads.
template <typename Notes>
void applyChunk(WorkArea* area, ScanState* state, Notes* notes, const ChunkRecords& chunk,
                long long firstLine) {
  for (const LineRecord& record : chunk.lines) {
    const long long at = firstLine + record.line - 1;
    const int line = at < INT_MAX ? static_cast<int>(at) : INT_MAX;
    notes->setLine(line);
    const bool whole = record.plain && record.newLine && !state->firstWordPending &&
                       area->keyword == ScanKeyword::READ_ITEM_KEY_FRAME && notes->idle();
    const char* begin = record.begin;
    const char* end = record.end;
    if (state->streamed) {
      if (!whole) {
        state->runOpen = false;
        const char* firstEnd = htr_internal::wordEnd(begin, end);
        state->skeleton = skeletonSection(
            state->skeleton, std::string_view(begin, static_cast<std::size_t>(firstEnd - begin)));
      }
      if (!whole || state->skeleton == ScanState::Skeleton::HIERARCHY ||
          state->skeleton == ScanState::Skeleton::BASE_POSITION) {
        state->keptAt.push_back(chunk.offset + static_cast<std::uint64_t>(begin - chunk.begin));
        begin = keepLine(area, begin, end, line);
        end = begin + (record.end - record.begin);
      }
    }
    if (whole) {
      applyDataRow(area, state, notes, record, chunk, line);
      continue;
    }
    WordReader reader{begin, end};
    std::string_view word;
    bool newLine = false;
    bool first = true;
    if (state->firstWordPending) {
      // The text's first word, on the first line with a word.
      (void)nextWord<false>(&reader, &word, &newLine);
      state->firstWordPending = false;
      first = false;
    }
    while (nextWord<false>(&reader, &word, &newLine)) {
      state->position = reader.pos;
      interpret(area, state, notes, word, first ? record.newLine : false);
      first = false;
    }
  }
}

// The text's words after the first, read word by word.
template <typename Notes>
bool scanWords(WorkArea* area, ScanState* state, Notes* notes, WordReader* reader) {
  std::string_view word;
  bool newLine = false;
  while (nextWord<Notes::COUNT_LINES>(reader, &word, &newLine)) {
    state->position = reader->pos;
    notes->setLine(reader->line);
    interpret(area, state, notes, word, newLine);
  }
  return newLine;
}

}  // namespace pellmora::htr_internal

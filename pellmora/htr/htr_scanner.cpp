#include "pellmora/htr/htr_scanner.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "pellmora/htr/htr_numbers.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/internal/notes_recorder.h"
#include "pellmora/htr/internal/word_reader.h"

namespace pellmora {
namespace {

using htr_internal::nextWord;
using htr_internal::NoScanNotes;
using htr_internal::NotesRecorder;
using htr_internal::WordReader;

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
  // Each listed name: its index in area->segmentNames and the index in
  // area->segments of its track, or -1 while no section of it has been seen.
  struct Listed {
    int name;
    int track;
  };
  std::unordered_map<std::string_view, Listed> listed;
};

constexpr int FIELD_COUNT_LIMIT = 1 << 30;

// A word of the form "[...]" of two characters or more: a section header.
bool isBracketed(std::string_view token) {
  return token.size() >= 2 && token.front() == '[' && token.back() == ']';
}

bool readsRows(ScanKeyword keyword) {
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
void reserveRows(const WorkArea* area, ScanState* state, SegmentTrack* track) {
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
  if (token == "[BasePosition]") {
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

bool isMissingValue(float value) {
  return value >= MISSING_DATA_MAGNITUDE || value <= -MISSING_DATA_MAGNITUDE;
}

// The first stored row of a section: a section of a segment with rows whose
// first frame is not above the segment's last starts a new take of it.
template <typename Notes>
void startSectionRows(ScanState* state, Notes* notes, SegmentTrack* track, int frameIndex) {
  state->sectionStart = false;
  const bool newTake = !track->rows.empty() && frameIndex <= track->rows.back().frameIndex;
  if (newTake) track->takeStarts.push_back(track->rows.size());
  notes->onSectionRows(newTake);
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
    if constexpr (!std::is_same_v<Notes, NoScanNotes>) notes->onBaseValue(htrRealValue(token));
  } else if constexpr (!std::is_same_v<Notes, NoScanNotes>) {
    // The eighth word of a base row is the bone length; the words after it are extra.
    if (field > ROW_VALUES + 1) notes->onExtraWord(field, htrRealValue(token));
  }
  if (field < FIELD_COUNT_LIMIT) state->fieldIndex = field + 1;
}

// A keyword's value word: field 0 is the value, earlier words only advance.
bool isValueWord(ScanState* state) {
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
  } else if (token == "NumFrames") {
    startKeyword(area, state, notes, ScanKeyword::NUM_FRAMES);
  } else if (token == "EulerRotationOrder") {
    startKeyword(area, state, notes, ScanKeyword::EULER_ROTATION_ORDER);
  } else if (token == "RotationUnits") {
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
void resetScanResults(WorkArea* area) {
  area->keyword = ScanKeyword::NONE;
  area->segmentNames.clear();
  area->segments.clear();
  area->frameCount = 0;
  area->nameCount = 0;
  area->frameBase = 1;
  area->rotationOrder = HTR_DEFAULT_ROTATION_ORDER;
  area->rotationUnits = ROTATION_DEGREES;
}

template <typename Notes>
int scanText(WorkArea* area, Notes* notes) {
  const char* begin = area->text.data();
  const void* nul = area->text.empty() ? nullptr : std::memchr(begin, '\0', area->text.size());
  WordReader reader{begin, nul ? static_cast<const char*>(nul) : begin + area->text.size()};
  std::string_view word;
  bool newLine = false;
  // The first word is never interpreted.
  nextWord<Notes::COUNT_LINES>(&reader, &word, &newLine);
  resetScanResults(area);
  ScanState state;
  state.textEnd = reader.end;
  state.rowsLeftToReserve = static_cast<std::size_t>(reader.end - reader.pos) / 16;
  while (nextWord<Notes::COUNT_LINES>(&reader, &word, &newLine)) {
    state.position = reader.pos;
    notes->setLine(reader.line);
    interpret(area, &state, notes, word, newLine);
  }
  endRow(area, &state, notes, !newLine);
  const bool lineEndAtEnd =
      reader.end > begin && (reader.end[-1] == '\n' || reader.end[-1] == '\r');
  notes->finish(reader.end == begin ? 0 : reader.line - (lineEndAtEnd ? 1 : 0), reader.line,
                nul != nullptr);
  return static_cast<int>(area->segments.size());
}

}  // namespace

int htrScan(WorkArea* area) {
  NoScanNotes notes;
  return scanText(area, &notes);
}

int htrScanNoted(WorkArea* area, HtrScanNotes* notes) {
  *notes = HtrScanNotes{};
  NotesRecorder recorder(notes);
  return scanText(area, &recorder);
}

}  // namespace pellmora

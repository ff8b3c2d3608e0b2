#include "pellmora/htr/htr_scanner.h"

#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "pellmora/htr/htr_chunks.h"
#include "pellmora/htr/htr_numbers.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/internal/notes_recorder.h"
#include "pellmora/htr/internal/word_reader.h"
#include "pellmora/parallel/parallel.h"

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
};

// What the chunk pass found in one chunk of the text.
struct ChunkRecords {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool afterLineEnd = false;  // it starts right after a line feed
  std::vector<LineRecord> lines;
  int lineEnds = 0;         // line ends in the chunk
  bool endNewLine = false;  // a line end lies after its last word (or in it, wordless)
};

bool isKeyword(std::string_view token) {
  return isBracketed(token) || token == "NumFrames" || token == "EulerRotationOrder" ||
         token == "RotationUnits";
}

// Reads the chunk's words line by line, parsing each as a data row would be;
// lines with a header or keyword keep only where their words lie.
template <bool NOTED>
void readChunk(ChunkRecords* chunk) {
  WordReader reader{chunk->begin, chunk->end};
  std::string_view word;
  bool newLine = false;
  chunk->lines.reserve(static_cast<std::size_t>(chunk->end - chunk->begin) / 32 + 1);
  LineRecord* record = nullptr;
  // Every chunk but the text's first starts after a line feed, which its own reader never sees.
  const bool afterLineEnd = chunk->afterLineEnd;
  while (nextWord<NOTED>(&reader, &word, &newLine)) {
    if (!record || newLine) {
      if (record)
        record->row.fieldCount = record->words > ROW_VALUES ? ROW_VALUES : record->words - 1;
      chunk->lines.push_back(LineRecord{FrameRow{0, 0, {}, 0}, word.data(), nullptr, reader.line, 0,
                                        newLine || (!record && afterLineEnd), true, true});
      record = &chunk->lines.back();
    }
    record->end = word.data() + word.size();
    const int index = record->words;
    if (index < FIELD_COUNT_LIMIT) record->words = index + 1;
    if (!record->plain) continue;
    if (isKeyword(word)) {
      record->plain = false;
    } else if (index == 0) {
      record->row.frameIndex = htrIntegerValue(word);
    } else if (index <= ROW_VALUES + 1) {
      const float value = htrRealValue(word);
      if (index <= ROW_VALUES) record->row.values[index - 1] = value;
      if (isMissingValue(value)) record->row.missing = 1;
      if constexpr (NOTED) {
        if (index == ROW_VALUES + 1 && value != 1.0f) record->extraAllOne = false;
      }
    } else if constexpr (NOTED) {
      if (record->extraAllOne && htrRealValue(word) != 1.0f) record->extraAllOne = false;
    }
  }
  if (record) record->row.fieldCount = record->words > ROW_VALUES ? ROW_VALUES : record->words - 1;
  chunk->lineEnds = reader.line - 1;
  chunk->endNewLine = newLine;
}

// A plain line in a segment's section takes the way the word-by-word scan
// would: the row before it ends, its words make one data row.
template <typename Notes>
void applyDataRow(WorkArea* area, ScanState* state, Notes* notes, const LineRecord& record) {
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
      track.rows.push_back(record.row);
      track.rows.back().frameIndex = frameIndex;
      state->rowStored = true;
      notes->onRowStored(state->track);
    } else {
      notes->onRowSkipped();
    }
  }
  if constexpr (!std::is_same_v<Notes, NoScanNotes>) {
    if (words > ROW_VALUES + 1 && !record.extraAllOne) notes->onExtraWord(ROW_VALUES + 1, 0.0f);
  }
  state->fieldIndex = words;
}

// Applies one chunk's lines in text order: plain lines of a segment's section
// at once, every other line word by word. `firstLine` is the text's line on
// which the chunk starts.
template <typename Notes>
void applyChunk(WorkArea* area, ScanState* state, Notes* notes, const ChunkRecords& chunk,
                long long firstLine) {
  for (const LineRecord& record : chunk.lines) {
    const long long line = firstLine + record.line - 1;
    notes->setLine(line < INT_MAX ? static_cast<int>(line) : INT_MAX);
    if (record.plain && record.newLine && area->keyword == ScanKeyword::READ_ITEM_KEY_FRAME &&
        notes->idle()) {
      applyDataRow(area, state, notes, record);
      continue;
    }
    WordReader reader{record.begin, record.end};
    std::string_view word;
    bool newLine = false;
    bool first = true;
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

// The chunks of a text: each ends right after a line feed (so neither a line
// nor a CR LF pair is ever split) or at the text's end.
std::vector<const char*> chunkEnds(const char* begin, const char* end, std::size_t chunkBytes) {
  std::vector<const char*> ends;
  for (const char* next = begin; next < end;) {
    const auto left = static_cast<std::size_t>(end - next);
    const char* cut = next + (left < chunkBytes ? left : chunkBytes);
    const void* feed =
        cut < end ? std::memchr(cut, '\n', static_cast<std::size_t>(end - cut)) : nullptr;
    next = feed ? static_cast<const char*>(feed) + 1 : end;
    ends.push_back(next);
  }
  return ends;
}

// What the threads of one chunked scan share. Chunk c is read into slot
// c % slots.size() once chunk c - slots.size() has been applied, by a reader
// or, when none has claimed it yet, by the applier itself, so no thread ever
// waits for a chunk nobody reads.
struct ChunkPipeline {
  enum class State : std::uint8_t { UNCLAIMED, READING, READ, FAILED };
  std::vector<const char*> ends;
  const char* begin = nullptr;
  std::vector<ChunkRecords> slots;
  std::mutex lock;
  std::condition_variable changed;
  // Under `lock`:
  std::vector<State> states;
  int nextToRead = 0;
  int applied = 0;  // chunks applied so far
  bool aborted = false;

  // Reads chunk c into its slot, unless someone else claimed it.
  template <bool NOTED>
  void read(int c) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (states[static_cast<std::size_t>(c)] != State::UNCLAIMED) return;
      states[static_cast<std::size_t>(c)] = State::READING;
    }
    ChunkRecords& chunk = slots[static_cast<std::size_t>(c) % slots.size()];
    chunk.begin = c == 0 ? begin : ends[static_cast<std::size_t>(c) - 1];
    chunk.end = ends[static_cast<std::size_t>(c)];
    chunk.afterLineEnd = c != 0;
    chunk.lines.clear();
    try {
      readChunk<NOTED>(&chunk);
    } catch (...) {
      finish(c, State::FAILED);
      throw;
    }
    finish(c, State::READ);
  }
  void finish(int c, State state) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      states[static_cast<std::size_t>(c)] = state;
      if (state == State::FAILED) aborted = true;
    }
    changed.notify_all();
  }
  void abort() {
    {
      const std::lock_guard<std::mutex> hold(lock);
      aborted = true;
    }
    changed.notify_all();
  }

  // A reader: takes chunks in order, each once its slot is free.
  template <bool NOTED>
  void readAll() {
    const int count = static_cast<int>(ends.size());
    const int slotCount = static_cast<int>(slots.size());
    for (;;) {
      int c = 0;
      {
        std::unique_lock<std::mutex> hold(lock);
        c = nextToRead++;
        if (c >= count) return;
        changed.wait(hold, [&] { return aborted || c < applied + slotCount; });
        if (aborted) return;
      }
      read<NOTED>(c);
    }
  }

  // Waits until chunk c is read, reading meanwhile what nobody has claimed of
  // the chunks whose slots are free (c first); false when its reader failed.
  template <bool NOTED>
  bool await(int c) {
    const int count = static_cast<int>(ends.size());
    const int slotCount = static_cast<int>(slots.size());
    const std::size_t at = static_cast<std::size_t>(c);
    for (;;) {
      int unclaimed = -1;
      {
        std::unique_lock<std::mutex> hold(lock);
        if (states[at] == State::READ) return true;
        if (states[at] == State::FAILED) return false;
        for (int k = c; k < count && k < c + slotCount; ++k) {
          if (states[static_cast<std::size_t>(k)] == State::UNCLAIMED) {
            unclaimed = k;
            break;
          }
        }
        if (unclaimed < 0) {
          changed.wait(hold);
          continue;
        }
      }
      read<NOTED>(unclaimed);
    }
  }

  void markApplied(int count) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      applied = count;
    }
    changed.notify_all();
  }
};

// The words after the first in chunks of about `chunkBytes` bytes: read on
// the threads, applied in text order by one of them as soon as each chunk is
// read. Returns what scanWords returns, with the reader's line where
// scanWords leaves it.
template <typename Notes>
bool scanChunks(WorkArea* area, ScanState* state, Notes* notes, WordReader* reader, int threads,
                std::size_t chunkBytes) {
  constexpr bool NOTED = !std::is_same_v<Notes, NoScanNotes>;
  ChunkPipeline pipeline;
  pipeline.begin = reader->pos;
  pipeline.ends = chunkEnds(reader->pos, reader->end, chunkBytes);
  pipeline.slots.resize(static_cast<std::size_t>(threads) * 2);
  pipeline.states.assign(pipeline.ends.size(), ChunkPipeline::State::UNCLAIMED);
  long long line = reader->line;
  bool endNewLine = false;
  const auto apply = [&] {
    for (int c = 0; c < static_cast<int>(pipeline.ends.size()); ++c) {
      if (!pipeline.await<NOTED>(c)) return;
      const ChunkRecords& chunk =
          pipeline.slots[static_cast<std::size_t>(c) % pipeline.slots.size()];
      applyChunk(area, state, notes, chunk, line);
      line += chunk.lineEnds;
      endNewLine = !chunk.lines.empty() ? chunk.endNewLine : endNewLine || chunk.endNewLine;
      pipeline.markApplied(c + 1);
    }
  };
  // Job 0 applies, the others read; threads that cannot start leave their jobs to the rest.
  runParallel(threads, threads, [&](int /*worker*/, int job) {
    if (job != 0) {
      pipeline.readAll<NOTED>();
      return;
    }
    try {
      apply();
    } catch (...) {
      pipeline.abort();
      throw;
    }
  });
  reader->pos = reader->end;
  if constexpr (Notes::COUNT_LINES)
    reader->line = line < INT_MAX ? static_cast<int>(line) : INT_MAX;
  return endNewLine;
}

template <typename Notes>
int scanText(WorkArea* area, Notes* notes, int threads, std::size_t chunkBytes) {
  const char* begin = area->text.data();
  const void* nul = area->text.empty() ? nullptr : std::memchr(begin, '\0', area->text.size());
  WordReader reader{begin, nul ? static_cast<const char*>(nul) : begin + area->text.size()};
  std::string_view word;
  bool newLine = false;
  // The first word is never interpreted.
  const bool hasFirst = nextWord<Notes::COUNT_LINES>(&reader, &word, &newLine);
  resetScanResults(area);
  ScanState state;
  state.textEnd = reader.end;
  state.rowsLeftToReserve = static_cast<std::size_t>(reader.end - reader.pos) / 16;
  // A text of less than two chunks is read word by word: threads would cost more than they save.
  if (hasFirst) {
    const auto left = static_cast<std::size_t>(reader.end - reader.pos);
    newLine = threads > 1 && left >= 2 * chunkBytes
                  ? scanChunks(area, &state, notes, &reader, threads, chunkBytes)
                  : scanWords(area, &state, notes, &reader);
  }
  endRow(area, &state, notes, !newLine);
  const bool lineEndAtEnd =
      reader.end > begin && (reader.end[-1] == '\n' || reader.end[-1] == '\r');
  notes->finish(reader.end == begin ? 0 : reader.line - (lineEndAtEnd ? 1 : 0), reader.line,
                nul != nullptr);
  area->textLines.clear();
  area->captureBytes = static_cast<std::size_t>(reader.end - begin);
  if (nul) area->cutAtNul = true;
  return static_cast<int>(area->segments.size());
}

}  // namespace

int htrScan(WorkArea* area, int threads) {
  return htrScanInChunks(area, nullptr, threads, HTR_SCAN_CHUNK_BYTES);
}

int htrScanNoted(WorkArea* area, HtrScanNotes* notes, int threads) {
  return htrScanInChunks(area, notes, threads, HTR_SCAN_CHUNK_BYTES);
}

int htrScanInChunks(WorkArea* area, HtrScanNotes* notes, int threads, std::size_t chunkBytes) {
  if (!notes) {
    NoScanNotes none;
    return scanText(area, &none, threads, chunkBytes);
  }
  *notes = HtrScanNotes{};
  NotesRecorder recorder(notes);
  return scanText(area, &recorder, threads, chunkBytes);
}

}  // namespace pellmora

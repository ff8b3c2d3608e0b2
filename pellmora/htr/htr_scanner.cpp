#include "pellmora/htr/htr_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "pellmora/htr/htr_numbers.h"

namespace pellmora {
namespace {

constexpr std::size_t MIN_READ_CHUNK = std::size_t{64} * 1024;
constexpr std::size_t READ_PIECE = std::size_t{1} << 20;

// Whitespace: space, tab, vertical tab and form feed within a line; line
// feed and carriage return end it.
constexpr unsigned char BLANK = 1;
constexpr unsigned char LINE_END = 2;
struct SpaceTable {
  unsigned char kind[256] = {};
  constexpr SpaceTable() {
    for (unsigned char c : {' ', '\t', '\v', '\f'}) kind[c] = BLANK;
    for (unsigned char c : {'\n', '\r'}) kind[c] = LINE_END;
  }
};
constexpr SpaceTable SPACES;

bool isSpace(char c) {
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
bool nextWord(WordReader* reader, std::string_view* word, bool* newLine) {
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

// What the conversion records of a scan: nothing. The scan calls these at
// every event a capture check cares about; here they cost nothing.
struct NoScanNotes {
  static constexpr bool COUNT_LINES = false;
  void setLine(int /*line*/) {}
  void onWord(ScanKeyword /*keyword*/, std::string_view /*token*/) {}
  void onRowStart() {}
  void onRowEnd(ScanKeyword /*keyword*/, int /*words*/, bool /*textEnd*/) {}
  void onName(int /*index*/, bool /*repeated*/, std::string_view /*name*/) {}
  void onBasePosition() {}
  void onSection(const SegmentTrack& /*track*/, int /*index*/, bool /*resumed*/) {}
  void onOtherHeader(std::string_view /*token*/) {}
  void onRowStored(int /*track*/) {}
  void onRowSkipped() {}
  void onEntry(ScanKeyword /*keyword*/, std::string_view /*token*/) {}
  void finish(int /*lineCount*/, int /*endLine*/, bool /*cutAtNul*/) {}
};

// What a capture check records: counts and first lines of the events, in an
// HtrScanNotes.
class NotesRecorder {
 public:
  static constexpr bool COUNT_LINES = true;
  explicit NotesRecorder(HtrScanNotes* notes) : notes_(notes) {}

  void setLine(int line) {
    line_ = line;
  }

  // Entries the conversion reads past take the next word as their value,
  // unless that is a header or keyword.
  void onWord(ScanKeyword keyword, std::string_view token) {
    if (pending_) {
      const bool bracketed = token.size() >= 2 && token.front() == '[' && token.back() == ']';
      if (!bracketed) setEntry(pending_, token);
      pending_ = nullptr;
      return;
    }
    if (keyword != ScanKeyword::NONE) return;
    if (token == "DataFrameRate") pending_ = &notes_->dataFrameRate;
    if (token == "CalibrationUnits") pending_ = &notes_->calibrationUnits;
    if (token == "ScaleFactor") pending_ = &notes_->scaleFactor;
    if (token == "GlobalAxisofGravity") pending_ = &notes_->globalAxisOfGravity;
    if (token == "BoneLengthAxis") pending_ = &notes_->boneLengthAxis;
  }
  void onRowStart() {
    rowLine_ = line_;
  }
  void onRowEnd(ScanKeyword keyword, int words, bool textEnd) {
    const bool data = keyword == ScanKeyword::READ_ITEM_KEY_FRAME;
    if (data && words < ROW_VALUES + 1) {
      if (textEnd) {
        notes_->endsInsideRow = true;
        notes_->endsInsideRowLine = rowLine_;
      } else {
        count(&notes_->shortRows, {}, rowLine_);
      }
    }
    if (words > ROW_VALUES + 2) count(&notes_->longRows, {}, rowLine_);
  }
  void onName(int index, bool repeated, std::string_view name) {
    if (!repeated) notes_->names.push_back(HtrScanName{rowLine_, 0, false});
    HtrScanName& listed = notes_->names[static_cast<std::size_t>(index)];
    ++listed.listings;
    if (repeated) count(&notes_->duplicateNames, name, rowLine_);
    name_ = static_cast<std::size_t>(index);
  }
  void onBaseValue(float value) {
    if (value != 0.0f) notes_->names[name_].nonZeroBase = true;
  }
  void onBasePosition() {
    if (notes_->basePositionLine == 0) notes_->basePositionLine = line_;
  }
  void onSection(const SegmentTrack& track, int index, bool resumed) {
    if (!resumed) {
      notes_->tracks.push_back(HtrScanTrack{line_, 0, {}});
      // As many lines as the rows have room for: no growing on the way.
      notes_->tracks.back().rowLines.reserve(track.rows.capacity());
    }
    ++notes_->tracks[static_cast<std::size_t>(index)].sections;
    if (resumed) count(&notes_->repeatedSections, track.name, line_);
  }
  void onOtherHeader(std::string_view token) {
    if (token != "[Header]" && token != "[SegmentNames&Hierarchy]" && token != "[EndOfFile]")
      count(&notes_->undeclaredSections, token, line_);
  }
  void onRowStored(int track) {
    notes_->tracks[static_cast<std::size_t>(track)].rowLines.push_back(rowLine_);
  }
  void onRowSkipped() {
    count(&notes_->skippedRows, {}, rowLine_);
  }
  void onEntry(ScanKeyword keyword, std::string_view token) {
    if (keyword == ScanKeyword::NUM_FRAMES) setEntry(&notes_->numFrames, token);
    if (keyword == ScanKeyword::EULER_ROTATION_ORDER) {
      setEntry(&notes_->eulerRotationOrder, token);
      if (htrRotationOrderIndex(token) < 0) count(&notes_->unknownRotationOrders, token, line_);
    }
    if (keyword == ScanKeyword::ROTATION_UNITS) {
      setEntry(&notes_->rotationUnits, token);
      if (htrRotationUnitsValue(token) < 0) count(&notes_->unknownRotationUnits, token, line_);
    }
  }
  void finish(int lineCount, int endLine, bool cutAtNul) {
    notes_->lineCount = lineCount;
    notes_->endLine = endLine;
    notes_->cutAtNul = cutAtNul;
  }

 private:
  static void count(HtrScanCount* what, std::string_view first, int line) {
    if (what->count++ == 0) {
      what->line = line;
      what->first = first;
    }
  }
  void setEntry(HtrScanEntry* entry, std::string_view value) {
    entry->present = true;
    entry->value = value;
    entry->line = line_;
  }

  HtrScanNotes* notes_;
  int line_ = 1;
  int rowLine_ = 1;
  std::size_t name_ = 0;  // index of the name of the current base-position row
  HtrScanEntry* pending_ = nullptr;
};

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
    area->segments.push_back(SegmentTrack{listed->first, {}});
    reserveRows(area, state, &area->segments.back());
  }
  state->track = listed->second.track;
  notes->onSection(area->segments[static_cast<std::size_t>(state->track)], state->track, resumed);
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
        track.rows.push_back(FrameRow{state->frameNumber - area->frameBase, 0, {}});
        state->rowStored = true;
        notes->onRowStored(state->track);
      } else {
        notes->onRowSkipped();
      }
    }
    if (state->rowStored) {
      FrameRow& row = track.rows.back();
      row.values[field - 1] = htrRealValue(token);
      row.fieldCount = field;
    }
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

// An open file descriptor, closed when the holder goes, also when the text
// being read into throws.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    (void)::close(fd_);  // read only: nothing to lose
  }
  int fd() const {
    return fd_;
  }

 private:
  int fd_;
};

}  // namespace

int htrLoadFile(WorkArea* area, const char* path, HtrLoadStatus* status) {
  HtrLoadStatus ignored;
  if (!status) status = &ignored;
  *status = HtrLoadStatus{};
  // The text is read aside (in the area's own buffer) and handed back whole,
  // so a throw part-way leaves the area with no text.
  CaptureText text;
  text.swap(area->text);
  text.clear();
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    status->error = errno;
    return 0;
  }
  const OpenFile file(fd);
  struct stat info {};
  std::size_t capacity = MIN_READ_CHUNK;
  if (::fstat(file.fd(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // One byte more than the size, so the end of the file is seen at once.
    capacity = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::size_t used = 0;
  text.resize(capacity);
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    // A megabyte at a time, so each piece is still in the cache when it is
    // searched for a NUL.
    const std::size_t room = text.size() - used;
    const ssize_t got =
        ::read(file.fd(), text.data() + used, room < READ_PIECE ? room : READ_PIECE);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) status->error = errno;
    if (got <= 0) break;  // end of file, or a read error ends the text there
    // A NUL ends the text: stop reading there (an endless device may follow).
    const void* nul = std::memchr(text.data() + used, '\0', static_cast<std::size_t>(got));
    if (nul) {
      used = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
      status->cutAtNul = true;
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  text.resize(used);
  area->text.swap(text);
  return 1;
}

void htrSegmentFrames(const WorkArea* area, int section, int frameCount, HtrFrame* frames) {
  for (int i = 0; i < frameCount; ++i) frames[i] = HtrFrame{};
  if (section < 0 || static_cast<std::size_t>(section) >= area->segments.size()) return;
  for (const FrameRow& row : area->segments[static_cast<std::size_t>(section)].rows) {
    if (row.frameIndex < 0 || row.frameIndex >= frameCount) continue;
    HtrFrame& frame = frames[row.frameIndex];
    for (int v = 0; v < row.fieldCount && v < ROW_VALUES; ++v) {
      (v < 3 ? frame.translation[v] : frame.rotation[v - 3]) = row.values[v];
    }
  }
}

namespace {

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

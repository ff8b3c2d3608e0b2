#include "pellmora/htr/htr_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "pellmora/htr/htr_numbers.h"

namespace pellmora {
namespace {

constexpr std::size_t MIN_READ_CHUNK = std::size_t{64} * 1024;

// Whitespace: space, tab, line feed, vertical tab, form feed, carriage return.
struct SpaceTable {
  bool isSpace[256] = {};
  constexpr SpaceTable() {
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) isSpace[c] = true;
  }
};
constexpr SpaceTable SPACES;

bool isSpace(char c) {
  return SPACES.isSpace[static_cast<unsigned char>(c)];
}

// Returns the end of the word that starts at `p`: the first whitespace
// character or `end`. Eight bytes at a time find the first byte below 0x21,
// where every whitespace character lies; a control character there that is
// not whitespace belongs to the word, and the search goes on after it.
const char* wordEnd(const char* p, const char* end) {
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

// Words of the capture text, read in place.
struct WordReader {
  const char* pos;
  const char* end;
};

// Finds the next word, skipping whitespace and comments (a word starting with
// '#' and the rest of its line, up to a LF or CR). Returns false at the end of the text.
bool nextWord(WordReader* reader, std::string_view* word) {
  const char* p = reader->pos;
  const char* end = reader->end;
  for (;;) {
    while (p < end && isSpace(*p)) ++p;
    if (p == end) {
      reader->pos = p;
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
  return true;
}

// The scanner's state beyond the keyword, which lives in the work area.
struct ScanState {
  int fieldIndex = -1;
  int frameNumber = 0;
  int sectionCount = 0;
  bool frameBaseKnown = false;
  bool rowStored = false;          // the current data row has a FrameRow
  const char* position = nullptr;  // where the word after the current one starts
  const char* textEnd = nullptr;
  std::size_t rowsLeftToReserve = 0;  // what all sections together may still reserve
};

// The name whose header comes next: once every listed name has been matched
// it is empty, so the expected header is "[]".
std::string_view expectedName(const WorkArea* area, const ScanState* state) {
  return state->sectionCount < area->nameCount
             ? area->segmentNames[static_cast<std::size_t>(state->sectionCount)]
             : std::string_view();
}

bool isExpectedHeader(const WorkArea* area, const ScanState* state, std::string_view token) {
  const std::string_view name = expectedName(area, state);
  return token.size() == name.size() + 2 && token.front() == '[' && token.back() == ']' &&
         token.substr(1, name.size()) == name;
}

void startKeyword(WorkArea* area, ScanState* state, ScanKeyword keyword) {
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

// One word of a data row, by its field position.
void readDataField(WorkArea* area, ScanState* state, std::string_view token) {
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
    return;
  }
  if (field >= 1 && field <= ROW_VALUES) {
    if (field == 1 && state->frameNumber >= area->frameBase &&
        state->frameNumber <= MAX_FRAME_NUMBER) {
      SegmentTrack& track = area->segments[static_cast<std::size_t>(state->sectionCount - 1)];
      track.rows.push_back(FrameRow{state->frameNumber - area->frameBase, 0, {}});
      state->rowStored = true;
    }
    if (state->rowStored) {
      SegmentTrack& track = area->segments[static_cast<std::size_t>(state->sectionCount - 1)];
      FrameRow& row = track.rows.back();
      row.values[field - 1] = htrRealValue(token);
      row.fieldCount = field;
    }
    state->fieldIndex = field + 1;
    return;
  }
  state->fieldIndex = field == 7 ? 0 : field + 1;
}

// A keyword's value word: field 0 is the value, earlier words only advance.
bool isValueWord(ScanState* state) {
  if (state->fieldIndex == 0) return true;
  ++state->fieldIndex;
  return false;
}

void interpret(WorkArea* area, ScanState* state, std::string_view token) {
  if (token == "NumFrames") startKeyword(area, state, ScanKeyword::NUM_FRAMES);
  if (token == "[BasePosition]") startKeyword(area, state, ScanKeyword::BASE_POSITION);
  if (token == "EulerRotationOrder") startKeyword(area, state, ScanKeyword::EULER_ROTATION_ORDER);
  if (token == "RotationUnits") startKeyword(area, state, ScanKeyword::ROTATION_UNITS);
  if (isExpectedHeader(area, state, token)) {
    startKeyword(area, state, ScanKeyword::READ_ITEM_KEY_FRAME);
    area->segments.push_back(SegmentTrack{expectedName(area, state), {}});
    reserveRows(area, state, &area->segments.back());
    ++state->sectionCount;
  }

  switch (area->keyword) {
    case ScanKeyword::READ_ITEM_KEY_FRAME: readDataField(area, state, token); break;
    case ScanKeyword::NUM_FRAMES:
      if (isValueWord(state)) {
        const int count = htrIntegerValue(token);
        area->frameCount = count < 0 ? 0 : count;
        area->keyword = ScanKeyword::NONE;
      }
      break;
    case ScanKeyword::EULER_ROTATION_ORDER:
      if (isValueWord(state)) {
        const int order = htrRotationOrderIndex(token);
        if (order >= 0) area->rotationOrder = order;
        area->keyword = ScanKeyword::NONE;
      }
      break;
    case ScanKeyword::ROTATION_UNITS:
      if (isValueWord(state)) {
        const int units = htrRotationUnitsValue(token);
        if (units >= 0) area->rotationUnits = units;
        area->keyword = ScanKeyword::NONE;
      }
      break;
    case ScanKeyword::BASE_POSITION:
      if (state->fieldIndex == 0) {
        state->fieldIndex = 1;
        area->segmentNames.push_back(token);
        area->nameCount = static_cast<int>(area->segmentNames.size());
      } else if (state->fieldIndex >= 1 && state->fieldIndex <= 6) {
        ++state->fieldIndex;
      } else {
        state->fieldIndex = 0;
      }
      break;
    case ScanKeyword::NONE: break;
  }
}

// Resets everything the scan fills; the text and the file-name buffers stay.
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

}  // namespace

int htrLoadFile(WorkArea* area, const char* path) {
  area->text.clear();
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  struct stat info {};
  std::size_t capacity = MIN_READ_CHUNK;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // One byte more than the size, so the end of the file is seen at once.
    capacity = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::size_t used = 0;
  try {
    area->text.resize(capacity);
    for (;;) {
      if (used == area->text.size()) area->text.resize(area->text.size() * 2);
      const ssize_t got = ::read(fd, area->text.data() + used, area->text.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // end of file, or a read error ends the text there
      // A NUL ends the text: stop reading there (an endless device may follow).
      const void* nul = std::memchr(area->text.data() + used, '\0', static_cast<std::size_t>(got));
      if (nul) {
        used = static_cast<std::size_t>(static_cast<const char*>(nul) - area->text.data());
        break;
      }
      used += static_cast<std::size_t>(got);
    }
  } catch (...) {
    ::close(fd);
    area->text.clear();
    throw;
  }
  ::close(fd);
  area->text.resize(used);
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

int htrScan(WorkArea* area) {
  const char* begin = area->text.data();
  const void* nul = area->text.empty() ? nullptr : std::memchr(begin, '\0', area->text.size());
  WordReader reader{begin, nul ? static_cast<const char*>(nul) : begin + area->text.size()};
  std::string_view word;
  // The first word is never interpreted.
  nextWord(&reader, &word);
  resetScanResults(area);
  ScanState state;
  state.textEnd = reader.end;
  state.rowsLeftToReserve = static_cast<std::size_t>(reader.end - reader.pos) / 16;
  while (nextWord(&reader, &word)) {
    state.position = reader.pos;
    interpret(area, &state, word);
  }
  return state.sectionCount;
}

}  // namespace pellmora

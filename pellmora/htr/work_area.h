#pragma once

// What the HTR scanner reads and finds: the capture text, the frame count,
// the rotation order and units, the segment names and each matched segment
// section's data rows.
//
// Storage grows with the capture instead of being a fixed frame-by-segment
// table: the text is held once and scanned in place (names are views into it),
// and each segment with a section keeps a log of its data rows in file order
// (all its sections together, when the capture repeats one).
//
// A large capture is scanned from its open file instead (htrOpenFile,
// htr_load.h): the scan reads it a chunk at a time, the text keeps only the
// lines it read word by word (headers, names, entries: everything the names
// and notes point into), and the plain data lines stay in the file, each
// segment knowing where its stretches of them lie (RowPiece). RowSource
// (htr_rows.h) gives a segment's rows whichever storage holds them, reading
// those left in the file again when a take is converted or checked, so
// memory follows the threads, not the capture; readers ask it, not the storage.
// The row replay (htr_frames.h) turns a take's rows into its frames, so a
// later row for the same frame overwrites the earlier one field by field.
//
// Takes: a capture may hold several recordings one after the other, each
// segment's section appearing once per take with its frames restarting. A
// section of a segment that already had rows, whose first stored row's frame
// is not above the last frame stored for that segment, starts a new take of
// that segment; a section that goes on above it resumes the current take.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/page_allocator.h"

namespace pellmora {

// Highest frame number a data row may carry; rows above it are skipped, and
// a capture announcing more frames than this is refused. Beyond it the motion
// file's six-digit key times stop being distinct.
inline constexpr int MAX_FRAME_NUMBER = 250000;

// Which section the scanner's words belong to.
enum class ScanKeyword : std::uint8_t {
  NONE,                  // no section: words are ignored
  NUM_FRAMES,            // "NumFrames": the next word is the frame count
  BASE_POSITION,         // "[BasePosition]": one row per line, the first word a name
  READ_ITEM_KEY_FRAME,   // inside a segment's section: one data row per line
  EULER_ROTATION_ORDER,  // "EulerRotationOrder": the next word is the order
  ROTATION_UNITS,        // "RotationUnits": the next word is the unit
};

// Number of values a data row carries after its frame number.
inline constexpr int ROW_VALUES = 6;

// Magnitude from which a value of a data row (or its scale column, the word
// after the rotation) marks a value the capture system could not measure:
// motion capture systems write 9999999 there. Such a row is a missing frame.
inline constexpr float MISSING_DATA_MAGNITUDE = 9000000.0f;

// One data row of a segment section: key index (frame number minus the
// capture's base), how many of the six values the row supplied (the values
// arrive in order, so the first fieldCount are set), and translation X, Y, Z
// then rotation X, Y, Z as the file gives them; `missing` is 1 when one of
// those values or the row's scale column holds the missing-data marker
// (magnitude MISSING_DATA_MAGNITUDE or more), else 0.
struct FrameRow {
  std::int32_t frameIndex;
  std::int32_t fieldCount;
  float values[ROW_VALUES];
  std::int32_t missing = 0;
};

// One frame of a segment as the capture gives it.
struct HtrFrame {
  float translation[3];
  float rotation[3];
};

// A stretch of one segment's rows, in a scan from the open file: rows the
// scan kept (in SegmentTrack::rows), or plain data lines of one section that
// it left in the file, which htrReadRows reads again.
struct RowPiece {
  std::size_t firstRow = 0;  // its first row's index among the segment's rows
  std::size_t rowCount = 0;
  // Kept: index in SegmentTrack::rows of its first row. Left: the file offset
  // of its first line's first word, and the offset after its last line's last word.
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::int32_t firstLine = 0;      // left: the line of its first line
  std::int32_t highestFrame = -1;  // the highest frame index of its rows
  std::int32_t lastFrame = -1;     // the frame index of its last row
  // Left: its rows' words as the scan read them, each row's hash folded in turn
  // (htr_content_hash.h), which their reading back must find again.
  std::uint64_t contentHash = 0;
  bool kept = true;
};

// One segment with a section: its name, the rows of all its sections in file
// order, and where each of its takes after the first begins (an index into
// its rows, ascending; empty for a segment of one take). A scan from the open
// file keeps in `rows` only the rows it read word by word, and `pieces` says
// where each of its rows lies; otherwise `pieces` is empty and `rows` holds
// them all.
struct SegmentTrack {
  std::string_view name;
  std::vector<FrameRow> rows;
  std::vector<std::size_t> takeStarts = {};
  std::vector<RowPiece> pieces = {};
  // Index in HTR_ROTATION_ORDERS of its own rotation order (a BVH joint's);
  // -1: the capture's (WorkArea::rotationOrder), as every HTR segment has.
  int rotationOrder = -1;
  // The translation axes its rows give, as bits (1 << axis): all three for an
  // HTR segment; a BVH joint's position channels.
  unsigned char translationAxes = 7;
};

// The number of rows of `track`, kept or left in the file.
inline std::size_t htrRowCount(const SegmentTrack& track) {
  return track.pieces.empty() ? track.rows.size()
                              : track.pieces.back().firstRow + track.pieces.back().rowCount;
}

// The capture file a scan reads from, open for as long as the work area
// holds it. Moves, never copies.
class HtrSource {
 public:
  HtrSource() = default;
  HtrSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  HtrSource(HtrSource&& other) noexcept : fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
    other.size_ = 0;
  }
  HtrSource& operator=(HtrSource&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.fd_;
      size_ = other.size_;
      other.fd_ = -1;
      other.size_ = 0;
    }
    return *this;
  }
  HtrSource(const HtrSource&) = delete;
  HtrSource& operator=(const HtrSource&) = delete;
  ~HtrSource() {
    close();
  }
  bool open() const {
    return fd_ >= 0;
  }
  int fd() const {
    return fd_;
  }
  // The file's size when it was opened: the scan reads that much of it.
  std::uint64_t size() const {
    return size_;
  }
  void close();

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

struct HtrRows;
struct WorkArea;
struct FrameLineIndex;  // a BVH capture's, defined by its reader (bvh_reader.h)

// Rows a reader of a format with one line per frame (BVH) left in the open file: where
// its frame lines lie, and its function that reads a segment's rows first .. first +
// count - 1 from them again into out's buffers (with their lines when asked), as
// RowSource::read does. Empty for an HTR capture.
struct FrameLineRows {
  std::shared_ptr<const FrameLineIndex> index;
  int (*read)(const WorkArea& area, int segment, std::size_t first, std::size_t count, bool lines,
              HtrRows* out) = nullptr;
};

// The capture's text: a byte vector whose large buffers are mapped pages
// (page_allocator.h), so a whole capture is read in with few page faults.
using CaptureText = std::vector<char, PageAllocator<char>>;

struct WorkArea {
  // The capture's text, cut at its first NUL; segmentNames point into it.
  // After a scan from the open file: only the lines the scan read word by
  // word, each ended by a line feed, textLines giving each one's line.
  CaptureText text;
  HtrSource source;                     // open when the scan is to read the file itself
  FrameLineRows frameLines;             // a BVH capture's rows left in the open file
  std::vector<std::int32_t> textLines;  // empty when text is the whole capture
  std::size_t captureBytes = 0;         // bytes the last scan read (up to the NUL that ended them)
  bool cutAtNul = false;                // the capture held a NUL: its text ends before it
  int readError = 0;                    // errno of a read that failed: the text ends there
  // Current section of the scan.
  ScanKeyword keyword = ScanKeyword::NONE;
  // Names of the base-position section, in file order, each once.
  std::vector<std::string_view> segmentNames;
  // One track per segment with a section, in the order of its first section.
  std::vector<SegmentTrack> segments;
  // Frame count of the last "NumFrames" (a negative count is stored as 0).
  int frameCount = 0;
  // Number of entries in segmentNames.
  int nameCount = 0;
  // Frame number of key 0: 0 when the first data row is frame 0, else 1.
  int frameBase = 1;
  // Index into HTR_ROTATION_ORDERS (htr_rotation.h) and ROTATION_DEGREES or
  // ROTATION_RADIANS, from "EulerRotationOrder" and "RotationUnits".
  int rotationOrder = HTR_DEFAULT_ROTATION_ORDER;
  int rotationUnits = ROTATION_DEGREES;
};

// The rotation order of segment track `segment` (index in HTR_ROTATION_ORDERS).
inline int htrTrackRotationOrder(const WorkArea& area, int segment) {
  const int own = area.segments[static_cast<std::size_t>(segment)].rotationOrder;
  return own >= 0 ? own : area.rotationOrder;
}

}  // namespace pellmora

#pragma once

// What the HTR scanner reads and finds: the capture text, the frame count,
// the rotation order and units, the segment names and each matched segment
// section's data rows.
//
// Storage grows with the capture instead of being a fixed frame-by-segment
// table: the text is held once and scanned in place (names are views into it),
// and each segment with a section keeps a log of its data rows in file order
// (all its sections together, when the capture repeats one).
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

// One segment with a section: its name, the rows of all its sections in file
// order, and where each of its takes after the first begins (an index into
// rows, ascending; empty for a segment of one take).
struct SegmentTrack {
  std::string_view name;
  std::vector<FrameRow> rows;
  std::vector<std::size_t> takeStarts = {};
};

// The capture's text: a byte vector whose large buffers are mapped pages
// (page_allocator.h), so a whole capture is read in with few page faults.
using CaptureText = std::vector<char, PageAllocator<char>>;

struct WorkArea {
  // The capture's text, cut at its first NUL; segmentNames point into it.
  CaptureText text;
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

}  // namespace pellmora

#pragma once

// The BVH reader. A BVH capture is a hierarchy of joints ("ROOT", "JOINT",
// "End Site", each a block in braces with an "OFFSET" and, for a joint, its
// "CHANNELS"), then "MOTION", "Frames: N", "Frame Time: T" and one line of
// channel values per frame, the joints' channels in hierarchy order.
//
// It fills the same work area the HTR scan fills, so the conversion, the
// check and the proof take a BVH capture as they take an HTR one: one
// segment track per joint with channels, in hierarchy order, named by the
// joint; one row per frame (translation from the position channels, rotation
// by axis in degrees); frames counted from 0; each track's own rotation order
// (SegmentTrack::rotationOrder): the order its rotation channels are listed
// in, "Zrotation Xrotation Yrotation" being R_Z * R_X * R_Y for column
// vectors, as the HTR order string "ZXY" names it. Position channels are the
// translation added to the joint's OFFSET, as the HTR rows are added to the
// base position (rows relative, pose.h); read with rows whole they are the
// joint's whole translation (SegmentTrack::translationAxes says which axes
// they give), a joint without them keeping its OFFSET.
//
// The text is read a line at a time (LF, CR or CRLF end a line; a last line
// needs none), from memory or a block at a time from a file, so that only
// the rows and one line are held. A file of the size from which the HTR scan
// reads from its open file (CaptureReading::streamBytes) leaves its rows there
// too: the reader keeps where each stored frame's line lies (FrameLineIndex),
// and RowSource (htr_rows.h) reads a joint's rows again when a take is
// converted or checked, so memory follows the threads, not the capture.
// Keywords, channel names and "End Site" read in any case; a number ends
// where the next begins ("0.0-7.5" is two) and may have an exponent. A NUL
// ends the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/htr/work_area.h"

namespace pellmora {

// The six channel kinds, in a joint's row order: position X, Y, Z, rotation X, Y, Z.
enum class BvhChannel : std::uint8_t {
  X_POSITION,
  Y_POSITION,
  Z_POSITION,
  X_ROTATION,
  Y_ROTATION,
  Z_ROTATION
};

// Deepest nesting of joints the reader takes; a deeper one is refused.
inline constexpr int BVH_MAX_DEPTH = 256;

// Longest line the reader holds; a longer one is refused.
inline constexpr std::size_t BVH_MAX_LINE_BYTES = std::size_t{64} << 20;

// The length unit assumed for a BVH capture's OFFSETs and positions, which
// BVH does not declare: centimetres, as most published BVH sets use.
inline constexpr const char* BVH_ASSUMED_UNITS = "cm";

// One ROOT or JOINT.
struct BvhJoint {
  std::string name;
  int parent = -1;  // index in BvhCapture::joints; -1 for a ROOT
  float offset[3] = {0.0f, 0.0f, 0.0f};
  std::vector<BvhChannel> channels;  // as listed
  int firstValue = 0;                // index of its first channel's value in a frame line
  int rotationOrder = HTR_DEFAULT_ROTATION_ORDER;  // index in HTR_ROTATION_ORDERS
  int track = -1;  // index in WorkArea::segments; -1 for a joint without channels
  int line = 0;    // line of its ROOT or JOINT
  bool hasEndSite = false;
  float endSite[3] = {0.0f, 0.0f, 0.0f};  // its End Site's OFFSET
};

// Every how many values of a frame line the reader notes where the next one
// starts, so that a joint's values are found again without reading the line's
// values before them: the fewest from BVH_MARK_VALUES_MIN on, a power of two,
// whose marks for the frames and channels declared take at most
// BVH_MARK_BYTES (frames without a Frames line count as MAX_FRAME_NUMBER + 1).
inline constexpr int BVH_MARK_VALUES_MIN = 16;
inline constexpr std::size_t BVH_MARK_BYTES = std::size_t{4} << 20;
inline constexpr std::uint16_t BVH_MARK_FAR = 0xFFFF;

// Where a BVH capture scanned from its open file left the lines of its stored
// frames (WorkArea::frameLines), to read a joint's rows from them again.
// About 24 bytes a stored frame, beside the marks.
struct FrameLineIndex {
  std::vector<std::uint64_t> start;      // per stored frame: the file offset of its line
  std::vector<std::uint32_t> length;     // its length, without its line end
  std::vector<std::int32_t> line;        // its line number
  std::vector<std::uint32_t> hash;       // its bytes' hash (bvhFrameLineHash), to tell a rewrite
  int markValues = BVH_MARK_VALUES_MIN;  // every how many values a mark is kept
  // Per stored frame, from marks[markAt[frame]] on, one step per value it
  // gives of markValues, 2 * markValues, ... up to the declared
  // channels: where the search for that value begins, as the bytes from the
  // one before (value 0's at the line's start), BVH_MARK_FAR for a step that
  // does not fit (those after it are then not used). Values without a mark
  // are searched for from the last one, so the record follows the text.
  std::vector<std::uint32_t> markAt;
  std::vector<std::uint16_t> marks;
  // Per segment track: its joint's first value in a frame line, and its channels.
  struct Track {
    int firstValue = 0;
    int count = 0;
    std::uint8_t channels[6] = {};  // BvhChannel, as listed
  };
  std::vector<Track> tracks;
};

// One fault of the capture. `code` is stable and is one of:
// refusals (nothing converts): "bvh-empty-hierarchy" "bvh-too-deep" "bvh-unknown-channel"
//   "bvh-bad-channels" "bvh-structure" "bvh-no-motion" "bvh-line-too-long"
// warnings: "bvh-frame-values" "bvh-not-a-number" "bvh-frame-count" "bvh-frame-time"
//   "bvh-unknown-word" "bvh-duplicate-joint"
//   "bvh-no-channels" (when no joint has channels)
// notes: "bvh-no-channels" (some joints have none); position channels that repeat the
//   OFFSETs are the check's rows-hold-pose
struct BvhFault {
  std::string code;
  int level = 0;  // BVH_REFUSAL, BVH_WARNING or BVH_NOTE
  std::string message;
  int line = 0;         // 1-based line of the first occurrence; 0 when none applies
  long long count = 0;  // occurrences; 0 when none applies
};

// True for the code of a refusal (a capture of which nothing converts).
bool bvhRefusalCode(std::string_view code);

inline constexpr int BVH_REFUSAL = 0;
inline constexpr int BVH_WARNING = 1;
inline constexpr int BVH_NOTE = 2;

struct BvhCapture {
  std::vector<BvhJoint> joints;  // hierarchy order: every parent before its children
  int valuesPerFrame = 0;        // channels of all joints together
  bool hasFrames = false;        // a "Frames:" line was read
  long long declaredFrames = 0;  // its value (saturated to the int64 range)
  int framesLine = 0;
  bool hasFrameTime = false;
  double frameTime = 0.0;  // seconds; the declared rate is 1 / frameTime
  int frameTimeLine = 0;
  long long frameLines = 0;  // lines of values after "Frame Time"
  bool refused = false;      // a refusal among the faults: the work area holds no segment
  std::vector<BvhFault> faults;
  // What the HTR scan's notes say of a capture, for the check: line count,
  // names, tracks' header lines and rows' lines, NumFrames as "Frames", the
  // rate as DataFrameRate.
  HtrScanNotes notes;
};

// True when the first word of `head` (after a UTF-8 byte-order mark and white
// space) is "HIERARCHY" in any case: a BVH capture, whatever its name.
bool bvhIsCapture(std::string_view head);

// The 32-bit hash of a frame line's `size` bytes at `line` (its line end not
// counted), kept at the scan and compared when the line is read back.
std::uint32_t bvhFrameLineHash(const char* line, std::size_t size);

// Reads the first bytes of the file `path` and says whether it is a BVH capture.
bool bvhFileIsCapture(const char* path);

// Reads the BVH text `text` into `area` (its scan results replaced;
// area->text then holds the names the tracks point into) and `capture`.
// Throws std::bad_alloc when the rows do not fit in memory.
void bvhReadText(std::string_view text, WorkArea* area, BvhCapture* capture);

// Reads the BVH file `path` as bvhReadText reads a text, a block at a time.
// A regular file of `streamBytes` or more leaves its rows in the file, open
// in area->source (the tracks then hold one piece each, not kept; RowSource
// reads them again, EIO when a frame line's length, line end or bytes' hash
// differs from the scan's: the file changed).
// Returns 1 when the file was opened, 0 when it could not be (area->readError
// then has the errno); a read error part-way ends the text there and is kept
// in area->readError.
// Throws std::bad_alloc when the rows or their record do not fit in memory.
int bvhReadFile(const char* path, WorkArea* area, BvhCapture* capture,
                std::size_t streamBytes = HTR_STREAM_BYTES);

// The skeleton of `capture` as the HTR skeleton reader gives one: every joint
// a segment with its parent, OFFSET as its base translation, no base rotation,
// its End Site's distance as its bone length; frameRate 1 / Frame Time (0
// without one), units BVH_ASSUMED_UNITS, gravity along Y. The reader sets it
// into capture.notes.skeleton too, with notes.format "BVH".
void bvhSkeleton(const BvhCapture& capture, HtrSkeleton* skeleton);

}  // namespace pellmora

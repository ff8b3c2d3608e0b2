// CONTRACT between the scanner helper (issue 14 + check library of issue 15) and the
// host helper (issue 15, host side). The scanner helper implements this; the host helper
// codes against it. Field and function names below must not be renamed; fields may be
// ADDED. The final file lives at pellmora/convert/capture_check.h (the check needs
// the rotation chain for the "angle-flips" note, so its entry point sits in convert/;
// the scan-only findings may be computed by a helper in pellmora/htr/).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pellmora {

enum class FindingLevel : std::uint8_t { WARNING, NOTE };

// One thing the check found. `code` is stable and is one of:
// warnings: "not-htr" "no-frame-count" "too-many-frames" "undeclared-section"
//   "missing-section" "repeated-section" "duplicate-name" "short-row" "long-row"
//   "frame-gap" "rows-beyond-frame-count" "skipped-rows" "file-name-clash" "truncated"
// notes: "key-rate" "units" "base-position" "angle-flips"
struct CaptureFinding {
  std::string code;
  FindingLevel level = FindingLevel::WARNING;
  std::string message;  // one line, no newline, says what to do where it can
  int line = 0;         // 1-based line of the first occurrence; 0 when none applies
  long long count = 0;  // how many occurrences; 0 when none applies
};

// One segment, in the order its motion file is written.
struct CaptureSegmentReport {
  std::string name;
  std::string fileName;  // motion file name without directory, e.g. "L_Hip.mot"
  long long rows = 0;    // data rows read for it
  int firstFrame = 0;    // lowest and highest frame number of its rows (0 when no rows)
  int lastFrame = 0;
};

struct CaptureReport {
  // Header entries as the capture gives them; has* is false when absent.
  bool hasNumFrames = false;
  int numFrames = 0;
  bool hasDataFrameRate = false;
  double dataFrameRate = 0.0;
  std::string eulerRotationOrder;  // as written, e.g. "ZYX"; empty when absent
  std::string rotationUnits;       // e.g. "Degrees"; empty when absent
  std::string calibrationUnits;    // e.g. "mm"; empty when absent
  bool hasScaleFactor = false;
  double scaleFactor = 0.0;
  int frameBase = 1;  // frame number of key 0
  std::vector<CaptureSegmentReport> segments;
  std::vector<CaptureFinding> findings;  // warnings and notes, in a stable order
};

// True when the report holds at least one WARNING.
bool hasWarnings(const CaptureReport& report);

// Reads and checks the capture at `path` with the very scanner the converter runs.
// Returns 1 when the file was read (report filled), 0 when it could not be opened or
// read (report->findings empty; `error`, when not null, gets the system's reason, e.g.
// "No such file or directory", "Is a directory"). Writes nothing to disk.
// Throws std::bad_alloc when the capture does not fit in memory.
int checkCaptureFile(const char* path, CaptureReport* report, std::string* error);

}  // namespace pellmora

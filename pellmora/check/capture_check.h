#pragma once

// The capture check: what a conversion of a capture will do, said before or
// beside it. The check reads the capture with the very scan the converter
// runs (with its notes on), so the two never disagree, and reports the
// header entries, the segments and their motion files, and findings:
// warnings where the capture will not convert as its author meant, notes for
// facts a user should know. It writes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file_plan.h"

namespace pellmora {

struct HtrScanNotes;
struct TakeLook;

// How a caller writes an option for its users, from the option's name (with its
// value when it has one, e.g. "key-rate=capture", "take=N"): a command line's flag, say.
// Null where one is taken: the option's name as it is (optionNamed).
using OptionSpelling = std::string (*)(const std::string& option);

// The library's own spelling: the option's name as it is ("fill-gaps").
std::string optionNamed(const std::string& option);

enum class FindingLevel : std::uint8_t { WARNING, NOTE };

// One thing the check found. `code` is stable and is one of:
// warnings: "not-htr" "no-frame-count" "too-many-frames" "undeclared-section"
//   "missing-section" "repeated-section" "duplicate-name" "short-row"
//   "frame-gap" "rows-beyond-frame-count" "skipped-rows" "missing-data"
//   "file-name-clash" "truncated" "unknown-entry" "large-output" "name-too-long"
// notes: "takes" "long-row" "header-disagrees" "key-rate" "units" "rows-hold-pose"
//   "base-position" "angle-flips"
// and a BVH capture's own, "bvh-..." (BvhFault, bvh_reader.h).
struct CaptureFinding {
  std::string code;
  FindingLevel level = FindingLevel::WARNING;
  std::string message;  // one line, no newline, says what to do where it can
  int line = 0;         // 1-based line of the first occurrence; 0 when none applies
  long long count = 0;  // how many occurrences; 0 when none applies
  // An option of the conversion answered it: the message says what was done instead
  // (answerNotesByOptions), and a warning so answered is a note.
  bool answered = false;
};

// One take of a segment (htr_frames.h): its rows and the file they go to.
struct CaptureTakeReport {
  int take = 1;        // 1-based
  long long rows = 0;  // data rows of the take
  int firstFrame = 0;  // lowest and highest frame number of its rows (0 when no rows)
  int lastFrame = 0;
  int frameCount = 0;    // keys its motion file gets
  std::string fileName;  // e.g. "L_Hip.mot", "L_Hip.take2.mot"
};

// One segment, in the order its motion file is written.
struct CaptureSegmentReport {
  std::string name;
  std::string fileName;  // motion file name of take 1 without directory, e.g. "L_Hip.mot"
  long long rows = 0;    // data rows read for it, all takes together
  int firstFrame = 0;    // lowest and highest frame number of its rows (0 when no rows)
  int lastFrame = 0;
  std::vector<CaptureTakeReport> takes = {};  // one or more, in take order
};

struct CaptureReport {
  // Header entries as the capture gives them; has* is false when absent.
  bool hasNumFrames = false;
  int numFrames = 0;
  bool hasDataFrameRate = false;
  double dataFrameRate = 0.0;
  std::string eulerRotationOrder;  // as written, e.g. "ZYX"; empty when absent
  std::string rotationUnits;       // e.g. "Degrees"; empty when absent
  // The order and unit the conversion uses: the last value it knows, else
  // "ZYX" and "Degrees"; spelt as the converter's names ("XYZ", "Radians").
  std::string effectiveEulerRotationOrder;
  std::string effectiveRotationUnits;
  std::string calibrationUnits;  // e.g. "mm"; empty when absent
  bool hasScaleFactor = false;
  double scaleFactor = 0.0;
  int frameBase = 1;  // frame number of key 0
  int takes = 0;      // takes of the capture (the most of any segment); 0 without segments
  std::vector<CaptureSegmentReport> segments;
  std::vector<CaptureFinding> findings;  // warnings and notes, in a stable order
  long long outputBytes = 0;  // about how many bytes the motion files take (check_output.h)
};

// Plans the files a conversion of the capture `report` describes writes into
// `directory`, as captureFilePlan (pipeline.h) plans them: every segment's
// take 1, then every take 2, and so on; with `take` from 1 up only that
// take's. For a caller that has the report but not the scan (the host, which
// runs the converter through the module).
void captureReportFilePlan(const CaptureReport& report, const char* directory, int take,
                           MotionFilePlan* plan);

// The system's reason for the errno `code` ("No such file or directory"), from any thread.
std::string systemErrorText(int code);

// True when the report holds at least one WARNING.
bool hasWarnings(const CaptureReport& report);

// Checks the capture that htrLoadFile has read into `area` (`cutAtNul` from its
// load status) as checkCaptureFile (run/file_check.h) checks a file's, and leaves the scan's
// results in `area` as htrScan does, so that a caller needing both the report
// and the frames reads and scans the capture once. Returns the number of
// segments with a section, as htrScan does. The text loaded whole, every row
// is in the area: the report is always filled. `threads` as CaptureReading's, `spell` as
// checkScannedCapture's.
// Throws std::bad_alloc when the capture does not fit in memory.
int checkLoadedCapture(WorkArea* area, bool cutAtNul, CaptureReport* report, int threads = 0,
                       OptionSpelling spell = nullptr);

// Fills `report` from a capture htrScanNoted has scanned into `area` and
// `notes` (`cutAtNul`: area->cutAtNul after the scan), as checkCaptureFile does
// from the same text: for a caller that needs the scan's notes for more than
// the report (conversion_account.h). Returns 0, or the errno of a take's rows
// that could not be read again (htrReadRows; EIO when the capture changed since
// the scan): the report is then empty, and `error`, when not null, gets the
// system's reason and the rows concerned. The rows are read on `threads` threads
// (as CaptureReading's). `looks`, when not null, are the looks a conversion took at the
// takes it converted (take_look.h; error -1 where it took none, in captureFilePlan's order
// of every take): only the others are read here. Findings that advise an option write it
// through `spell` (null: optionNamed).
// Throws std::bad_alloc when the report does not fit in memory.
int checkScannedCapture(const WorkArea& area, const HtrScanNotes& notes, bool cutAtNul,
                        CaptureReport* report, std::string* error = nullptr, int threads = 0,
                        const std::vector<TakeLook>* looks = nullptr,
                        OptionSpelling spell = nullptr);

struct BvhFault;
struct CaptureScan;

// Puts a BVH capture's own faults (bvh_reader.h) before the report's findings:
// refusals and warnings as WARNING, notes as NOTE, with their codes and lines.
void addFormatFindings(const std::vector<BvhFault>& faults, CaptureReport* report);

// Fills `report` from the scan of a capture file (capture_scan.h) as
// checkScannedCapture does, a BVH capture's own faults first: refusals and
// warnings as WARNING, notes as NOTE, with their codes (bvh_reader.h) and lines.
// The rows are read on `threads` threads (as CaptureReading's).
int checkCaptureScan(const WorkArea& area, const CaptureScan& scan, CaptureReport* report,
                     std::string* error = nullptr, int threads = 0, OptionSpelling spell = nullptr);

// Checks the capture text text[0 .. size - 1] as checkCaptureFile checks a
// file's (a NUL ends the text there, and is reported as "truncated"), on `threads`
// threads (as CaptureReading's).
// Throws std::bad_alloc when the capture does not fit in memory.
void checkCaptureText(const char* text, std::size_t size, CaptureReport* report, int threads = 0);

}  // namespace pellmora

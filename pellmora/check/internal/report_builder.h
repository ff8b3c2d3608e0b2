#pragma once

// The capture check's report builder: from the noted scan of a capture, the
// header entries, the segments with their motion files, and the findings in
// their stable order. Its steps live in files by concept: the report's
// header and segments (check_report.cpp), the warnings (check_warnings.cpp),
// the notes (check_notes.cpp) and the look at the frames that warnings and
// notes use (check_frames.cpp).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "pellmora/check/capture_check.h"
#include "pellmora/check/take_look.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/motion/motion_file_plan.h"

namespace pellmora::check_internal {

class ReportBuilder {
 public:
  // `threads`: the worker threads that read each take's rows again. `looks`, when not
  // null, are the looks already taken at every take (TakeLook, in captureFilePlan's order
  // of all takes; error -1 for a take not yet looked at). `spell` writes the options the
  // findings advise.
  ReportBuilder(const WorkArea& area, const HtrScanNotes& notes, bool loadCutAtNul,
                CaptureReport* report, int threads, const std::vector<TakeLook>* looks,
                OptionSpelling spell)
      : area_(area),
        notes_(notes),
        report_(report),
        looks_(looks),
        spell_(spell),
        loadCutAtNul_(loadCutAtNul),
        threads_(threads) {}

  // Fills the report: header, segments, then the findings. Returns 0, or the
  // errno of a read of a take's rows that failed (htrReadRows), the report
  // then unfinished and failedTake() that take.
  int build();
  const HtrTake& failedTake() const {
    return plan_.takes[failedTake_];
  }

 private:
  void add(const char* code, FindingLevel level, std::string message, int line = 0,
           long long count = 0) {
    report_->findings.push_back(CaptureFinding{code, level, std::move(message), line, count});
  }
  void warn(const char* code, std::string message, int line = 0, long long count = 0) {
    add(code, FindingLevel::WARNING, std::move(message), line, count);
  }
  void note(const char* code, std::string message, int line = 0, long long count = 0) {
    add(code, FindingLevel::NOTE, std::move(message), line, count);
  }

  // check_report.cpp: the report's header and segments, and words the findings share.
  void header();
  int segments();
  int writtenFrames() const;
  std::string usedOrder() const;
  std::string usedUnits() const;
  std::string frameRange() const;
  static std::string countOf(long long count, const std::string& noun);
  // A BVH capture: its messages name its own words (Frames, joint) for the HTR ones.
  bool bvh() const {
    return notes_.format == "BVH";
  }
  std::string frameCountWord() const {
    return bvh() ? "Frames" : "NumFrames";
  }
  void counted(const char* code, const HtrScanCount& count, const std::string& noun,
               const std::string& verbOne, const std::string& verbMany, const std::string& first,
               const std::string& consequence);

  // check_warnings.cpp: the warnings, in their order.
  void warnings();
  void readableWarnings();
  void frameCountWarnings();
  void entryWarnings();
  void sectionWarnings();
  void rowWarnings();
  void truncationWarning();
  void unknownEntry(const std::string& key, const HtrScanCount& count, const std::string& aKind,
                    const std::string& kinds, const std::string& used);
  void missingSections();
  void frameGaps();
  void rowsBeyondFrameCount();
  void fileNameClashes();
  void missingData();

  // check_notes.cpp: the notes, in their order.
  void notes();
  void takesNote();
  void longRowNote();
  void headerNotes();
  void keyRateNote();
  void unitsNote();
  void rowsHoldPoseNote();
  void basePositionNote();
  void angleFlips();

  // check_frames.cpp: the look at each take (take_look.h), for the segments,
  // rows-beyond-frame-count and missing-data, and the frames they give, for frame-gap and
  // angle-flips. Returns 0, or the errno of the first take (in plan order) whose rows could
  // not be read, failedTake_ then its index.
  int lookAtTakes();

  struct FrameFacts {
    long long missingFrames = 0;
    long long segmentsWithGaps = 0;
    std::size_t firstGapSegment = 0;
    int firstGapFrame = 0;
    int firstGapTake = 1;
    long long flippingChannels = 0;
    std::size_t firstFlipSegment = 0;
    int firstFlipChannel = 0;
    int firstFlipKey = 0;
  };

  const WorkArea& area_;
  const HtrScanNotes& notes_;
  CaptureReport* report_;
  const std::vector<TakeLook>* looks_;
  OptionSpelling spell_;
  bool loadCutAtNul_;
  int threads_;  // the worker threads that read the takes' rows
  long long rowCount_ = 0;
  CaptureFilePlan plan_;  // every take's file, as the conversion plans them
  FrameFacts facts_;
  bool rowsHoldPose_ = false;       // the rows-hold-pose note was given
  std::vector<TakeLook> takeRows_;  // parallel to plan_.takes
  std::size_t failedTake_ = 0;
};

}  // namespace pellmora::check_internal

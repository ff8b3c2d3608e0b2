#pragma once

// One conversion run: the one way to convert, check or account for a capture, which the
// module, the host's --check, the proof, the viewer and Python call instead of putting
// the steps together themselves.
//
//   ConversionRequest request;
//   request.path = "walk.htr";
//   request.directory = "out/";          // motion files go to out/<segment>.mot
//   request.report = true;               // the findings, taken in the same pass
//   const ConversionResult result = runConversion(request);
//   if (result.status.code != RunCode::OK) say(result.status.message);
//
// The run opens the capture (htrOpenFile), scans it (noted when the report, the account or
// an option needs the header), settles the options against it (settleConversion), plans
// the files (captureFilePlan) and then, per take on the run's threads, reads its rows,
// replays and fills its frames, looks at them for the findings (take_look.h) and writes its
// motion file. With writing off (the check) it stops before the files and the takes are
// looked at alone. Every failure is said once, in `status`; the result keeps the scanned
// capture for a caller that goes on with it (the proof, the viewer).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pellmora/bvh/bvh_reader.h"
#include "pellmora/check/capture_check.h"
#include "pellmora/check/conversion_account.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/convert/motion_file_outcome.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/work_area.h"

namespace pellmora {

enum class RunCode : std::uint8_t {
  OK,
  CANNOT_READ,      // the capture could not be opened or read to its end: nothing written
  ROWS_UNREADABLE,  // a take's rows no longer read back as the scan read them
  BAD_OPTION,       // an option does not fit the capture: nothing written
  TOO_MANY_FRAMES,  // the capture announces more than MAX_FRAME_NUMBER frames: nothing written
  REFUSED,          // the caller's beforeWriting refused: nothing written
  NOT_WRITTEN,      // a motion file could not be written (its outcome says why)
};

// How a run ended, the same for every caller.
struct RunStatus {
  RunCode code = RunCode::OK;
  int error = 0;        // the errno behind it, when there is one
  std::string message;  // one line naming the cause ("No such file or directory"); empty when OK
};

struct ConversionResult;

struct ConversionRequest {
  std::string path;       // the capture
  std::string directory;  // where the files go, as a prefix ("out/"); unused with write off
  ConversionOptions options;
  CaptureReading reading;  // the worker threads, and from which size it is read from its file
  bool write = true;       // false: nothing is written (the check)
  bool report = false;     // fill result.report: the header, segments and findings
  bool account = false;    // fill result.account (conversion_account.h)
  // Note the scan (the header's entries, result.notes) also when neither the report, the
  // account nor an option asks: for a caller that goes on with the scanned capture.
  bool notes = false;
  // How the report's findings write the options they advise (null: their names as they are).
  OptionSpelling spell = nullptr;
  // Called on the calling thread once the capture is scanned and planned (and with
  // `report` and `lookFirst`, the report filled), before any file is written, also when
  // the run would then fail on an option or the frame count: "" to go on, else why not
  // (status REFUSED with that message, nothing written). Null: go on.
  std::function<std::string(const ConversionResult& sofar)> beforeWriting;
  // With `report`: look at every take before writing, so that beforeWriting sees the
  // findings (--strict); else the findings are taken while converting.
  bool lookFirst = false;
};

struct ConversionResult {
  RunStatus status;
  bool opened = false;                // the capture could be opened (else status CANNOT_READ)
  std::unique_ptr<WorkArea> capture;  // the scanned capture; null when it could not be opened
  HtrScanNotes notes;                 // the noted scan's notes (empty when not noted)
  bool noted = false;
  int sections = 0;                    // segments with a section (htrScan)
  std::vector<BvhFault> formatFaults;  // a BVH capture's own faults (bvh_reader.h)
  SettledConversion settled;           // the options settled against the capture
  CaptureFilePlan plan;                // the files of the conversion, in directory
  // With `report`: what the capture check finds (capture_check.h); with `account` the
  // account, or `accountError` when an option does not fit (then `account` is empty).
  CaptureReport report;
  std::vector<ConversionAccountEntry> account;
  std::string accountError;
  // With writing on: one outcome per planned file, in the plan's order.
  std::vector<MotionFileOutcome> outcomes;
};

// Runs `request` as above. A capture that cannot be read writes nothing. Throws
// std::bad_alloc when memory for the capture, its frames or an output chunk runs out.
ConversionResult runConversion(const ConversionRequest& request);

// Fills result->report and result->account as `request` asks (its report and account),
// from the capture a run with writing off scanned with its notes (status OK; `notes`,
// `report` or `account` asked), every take's rows read here:
// for a caller that refuses a capture from its scan before any row is read (the viewer,
// Python). A take whose rows cannot be read again sets status ROWS_UNREADABLE.
// Throws std::bad_alloc as runConversion does.
void reportScannedConversion(const ConversionRequest& request, ConversionResult* result);

}  // namespace pellmora

#pragma once

// One capture's way through the stand-in host: the check and the conversion (unless
// refused) by one run of the module's command, and what that run did. The check runs
// beside the module's run where nothing must be decided from it before writing, and
// before it otherwise.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "host/capture_inputs.h"
#include "pellmora/abi/module_descriptor.h"
#include "pellmora/check/capture_check.h"
#include "pellmora/check/conversion_account.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/proof/verify.h"

namespace pellmora {

// How the captures of one command are treated.
struct CaptureRunSettings {
  std::string outDir;        // the output directory as given
  bool check = false;        // report only: neither the module nor the directory is used
  bool strict = false;       // refuse a capture that has a warning
  bool perCapture = false;   // each capture's files into outDir/<capture name>/
  bool noClobber = false;    // refuse a capture that would replace a motion file
  long long maxOutput = -1;  // refuse a capture whose files would take more bytes; -1: none
  // A capture that is no regular file is copied to no more bytes than this.
  long long maxCapture = static_cast<long long>(HTR_MAX_STREAM_CAPTURE);
  // Called once the check has read the capture and before anything is written for it,
  // with the paths of the motion files it plans: a batch run in several processes waits
  // here for the earlier captures that write the same files. Null: no wait.
  std::function<void(const std::vector<std::string>& paths)> beforeWriting;
  // Called between the check and the conversion with the path both read (tests use it to
  // change the capture behind the host's back); set, it keeps the check before the
  // conversion. Null: nothing.
  std::function<void(const std::string& readPath)> afterCheck;
  // Runs the check beside the module wherever nothing is decided from it before writing,
  // also on a machine without CPUs to spare beyond the run's threads (tests). False: beside
  // only when there are such CPUs.
  bool checkBesideAlways = false;
  ConversionOptions conversion;  // what the module is set to do (its environment)
  // How the check and the proof read a capture: the threads and the size from which it is
  // scanned from its file, as the module reads them (the host's PELLMORA_THREADS and
  // PELLMORA_STREAM_BYTES, read by main).
  CaptureReading reading;
  bool verify = false;  // prove each conversion that ran
  double verifyTolerance = VERIFY_DEFAULT_TOLERANCE_MM;
};

// What happened to one capture.
struct CaptureOutcome {
  std::string path;
  bool converting = false;  // a conversion was asked for (not --check)
  bool read = false;        // the check read it; `report` holds what it found
  std::string error;        // why it was not read, or why its process gave no outcome
  CaptureReport report;
  // What the conversion takes from the capture and what it does instead, with the
  // options of the command (empty when the capture could not be accounted for).
  std::vector<ConversionAccountEntry> account;
  std::string directory;  // its output directory with a trailing '/'
  std::string refused;    // why the module was not run for it (--check: would not be)
  bool ran = false;
  int result = 0;
  std::string reason;                 // what the module said of a failed run (its messages), or ""
  std::vector<std::string> created;   // motion file names, sorted
  std::vector<std::string> replaced;  // motion file names, sorted
  std::vector<std::string> notWritten;  // expected by the check but neither created nor replaced
  bool changed = false;   // the capture file changed during the conversion: the files are suspect
  bool verified = false;  // the proof was run (--verify, a run that succeeded)
  VerifyResult verify;
  // The check ran beside the module's run rather than before it (not reported: the
  // outcome is the same either way).
  bool checkedBeside = false;
};

// Checks the capture and, unless `settings` say otherwise, runs `server` on it once. The
// check reads the capture on a thread of its own while the module runs when `settings`
// ask for no decision before writing (no --strict, --no-clobber, --max-output, wait
// before writing or hook after the check), the capture is a regular file and
// the output directory's motion files are all regular files; else it runs first. Either way the
// outcome is the same. Throws what the check throws (std::bad_alloc), after the module's run has
// ended.
CaptureOutcome checkAndConvert(const CaptureInput& input, const CaptureRunSettings& settings,
                               const ServerEntry* server);

// Runs `beside` on a thread of its own while `here` runs on this one and returns once
// both have ended: true, or, when `beside` threw, rethrows that (std::bad_alloc from a
// check). False, with neither run, when no thread can be started. What `here` throws is
// rethrown once `beside` has ended (the module's C call never throws).
bool runBeside(const std::function<void()>& beside, const std::function<void()>& here);

// Why captures given to --per-capture would share an output folder: the colliding paths
// (folder names compared without regard to ASCII case, as some file systems do), or ""
// when every capture gets a folder of its own.
std::string perCaptureCollisions(const std::vector<CaptureInput>& inputs);

// Why captures of one run into the one directory `outDir` would write the same motion
// file (names compared without regard to ASCII case, as some file systems do; with
// `take` from 1 up, that take's files): the captures and the files they share, with what
// to do instead, or "" when none do. Checks every capture that is a regular file (a FIFO
// would be used up); one that cannot be read is left to its run to report.
std::string sharedFileCollisions(const std::vector<CaptureInput>& inputs, const std::string& outDir,
                                 int take);

// The outcome of a capture whose check or run threw `e` (out of memory, or any other
// failure): the capture fails, with the reason.
CaptureOutcome thrownOutcome(const CaptureInput& input, bool converting, const std::exception& e);

// True when the capture makes the command's exit status 1: not read, refused, failed,
// changed during the conversion, converted to no motion file at all, converted from a
// capture whose files have no keys (no-frame-count) or that is cut short (truncated), or
// its proof did not pass; with --check, when it has a warning or its proof did not pass.
bool outcomeFailed(const CaptureOutcome& outcome);

// How many of the report's findings are of `level`.
int countFindings(const CaptureReport& report, FindingLevel level);

// "1 warning", "2 warnings": `n` and the noun for it.
std::string plural(long long n, const char* one, const char* many);

// The `names`, each after `prefix`, joined by ", ".
std::string joinedNames(const std::vector<std::string>& names, const std::string& prefix);

}  // namespace pellmora

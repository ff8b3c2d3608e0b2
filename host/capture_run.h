#pragma once

// One capture's way through the stand-in host: the check, the conversion (unless refused),
// and what it did, as a text report, error lines and JSON. Captures can be converted
// several at once, each in a process of its own: the module's file-request record is
// module-level storage, so runs in one process must not overlap.

#include <poll.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pellmora/abi/module_descriptor.h"
#include "pellmora/convert/capture_check.h"

namespace pellmora {

// JSON objects keep their keys in the order written, for people reading the report.
using Json = nlohmann::ordered_json;

// How the captures of one command are treated.
struct CaptureRunSettings {
  std::string outDir;       // the output directory as given
  bool check = false;       // report only: neither the module nor the directory is used
  bool strict = false;      // refuse a capture that has a warning
  bool perCapture = false;  // each capture's files into outDir/<capture name>/
  bool noClobber = false;   // refuse a capture that would replace a motion file
};

// One capture to run, after directory arguments are expanded.
struct CaptureInput {
  std::string path;
  std::string error;  // set for a directory argument that cannot be listed or holds no capture
};

// Each argument as a capture, a directory as every "*.htr" and "*.HTR" entry directly
// inside it, sorted by name (byte order).
std::vector<CaptureInput> expandCaptureArguments(const std::vector<std::string>& arguments);

// What happened to one capture.
struct CaptureOutcome {
  std::string path;
  bool converting = false;  // a conversion was asked for (not --check)
  bool read = false;        // the check read it; `report` holds what it found
  std::string error;        // why it was not read, or why its process gave no outcome
  CaptureReport report;
  std::string directory;  // its output directory with a trailing '/'
  std::string refused;    // why the module was not run for it
  bool ran = false;
  int result = 0;
  std::vector<std::string> created;     // motion file names, sorted
  std::vector<std::string> replaced;    // motion file names, sorted
  std::vector<std::string> notWritten;  // expected by the check but neither created nor replaced
};

// Checks the capture and, unless `settings` say otherwise, runs `server` on it once.
CaptureOutcome checkAndConvert(const CaptureInput& input, const CaptureRunSettings& settings,
                               const ServerEntry* server);

// True when the capture makes the command's exit status 1: not read, refused, failed, or
// converted to no motion file at all; with --check, when it has a warning.
bool outcomeFailed(const CaptureOutcome& outcome);

// The report for standard output; with `quiet`, only its warnings (nothing when none).
std::string outcomeText(const CaptureOutcome& outcome, bool quiet);

// The lines for standard error, "pellmora-host: PATH: ...": empty unless the capture failed
// for another reason than a warning found by --check.
std::string outcomeErrors(const CaptureOutcome& outcome);

// The outcome as a JSON object (shape in the README), and back.
Json outcomeJson(const CaptureOutcome& outcome);
CaptureOutcome outcomeFromJson(const Json& object);

// Runs `process` on each input in up to `jobs` child processes at once and hands the
// outcomes to `deliver` in input order, each as soon as it and those before it are done.
// A child that gives no outcome (killed, say) gives one with an error; `converting` is
// what `process` would have set in it. When waiting for the children fails (`pollCall`,
// the system's poll unless a test gives another, fails other than by EINTR), the running
// children are killed and reaped, and each capture not done gets an error.
void runInChildProcesses(const std::vector<CaptureInput>& inputs, int jobs, bool converting,
                         const std::function<CaptureOutcome(const CaptureInput&)>& process,
                         const std::function<void(const CaptureOutcome&)>& deliver,
                         int (*pollCall)(pollfd*, nfds_t, int) = ::poll);

}  // namespace pellmora

#pragma once

// The command line of pellmora-host.

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/htr/htr_load.h"

namespace pellmora {

// Captures converted at once with --jobs: at most this many processes.
inline constexpr int HOST_MAX_JOBS = 256;

// pellmora-host's name, purpose, usage line and exit status.
extern const CommandDescription HOST_COMMAND;

struct HostOptions {
  std::string modulePath;              // empty: the module beside the program
  std::string outDir = ".";            // where the motion files go
  std::vector<std::string> captures;   // capture files and directories, as given
  int jobs = 1;                        // captures converted at once, each in its own process
  bool list = false;                   // print the module's server table
  bool check = false;                  // report on each capture, convert nothing
  bool strict = false;                 // convert no capture that has a warning
  bool quiet = false;                  // print only warnings and errors
  bool json = false;                   // the reports as one JSON document
  bool perCapture = false;             // OUT/<capture name>/ for each capture
  bool noClobber = false;              // replace no existing motion file
  bool replaceAcrossCaptures = false;  // later captures may replace earlier ones' files
  int take = 0;                        // 0: every take; N: only take N (--take)
  bool fillGaps = false;               // fill frames marked missing (--fill-gaps)
  long long maxOutput = -1;            // refuse a capture whose files would pass this; -1: none
  // The most a capture that is no regular file (a FIFO, pipe or device) is copied to.
  long long maxCapture = static_cast<long long>(HTR_MAX_STREAM_CAPTURE);
  // The conversion's options, as given (empty or false: the default), and as read.
  std::string keyRate;
  std::string resample;
  std::string units;
  std::string up;
  std::string rows;
  bool unwrap = false;
  bool withBase = false;
  // --reduce[=TOL]: the reduction asked for, and its tolerance as given ("": the default).
  bool reduce = false;
  std::string reduceText;
  ConversionOptions conversion;
  // --verify[=TOLERANCE]: the proof asked for, and the tolerance as given.
  bool verify = false;
  std::string verifyText;
  double verifyTolerance = 0.0;  // millimetres beyond each joint's bound
  bool help = false;
  bool version = false;
};

// What --help prints: the name, version and purpose, the usage line, every option and
// the exit status.
std::string hostHelp();

// Reads the arguments after the program name into `options`. Returns 1, or 0 on a usage
// error with a one-line reason (no newline) in `error`.
int parseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error);

// Reads a size as --max-output takes it: a whole number of bytes, or one followed by K,
// M, G or T (powers of 1024; "KiB", "MB" and the like read the same). Returns 1, or 0
// when `text` is no such size.
int parseByteSize(const std::string& text, long long* bytes);

// An option of the library's (its name, with its value when it has one, e.g.
// "key-rate=capture") as it is written on pellmora-host's command line.
std::string hostFlagOf(const std::string& option);

// True when `--json` is among the options (the arguments before a "--"): what a usage
// error is reported as, when the command line cannot be read whole.
bool hostJsonAsked(int argc, const char* const* argv);

}  // namespace pellmora

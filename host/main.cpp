// pellmora-host: a stand-in for the animation host. Loads the module, checks each capture,
// runs the module's "Pellmora" command once per capture, and reports what each run did
// and what the check found.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/command_shell.h"
#include "host/capture_run.h"
#include "host/host_options.h"
#include "host/host_services.h"
#include "host/process_pool.h"
#include "host/report_json.h"
#include "host/report_text.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/parallel/parallel.h"

namespace {

using pellmora::EXIT_FAILED;
using pellmora::EXIT_OK;
using pellmora::EXIT_USAGE_ERROR;
using pellmora::HOST_COMMAND;

// Ends the command before any capture is run: `message` on standard error (with the usage
// line when `usage`), and under --json the one document, carrying it. `mode` is null when
// the command line could not be read.
int stopBeforeAnyRun(bool json, const char* mode, const std::string& message, bool usage) {
  if (usage) {
    (void)pellmora::usageError(HOST_COMMAND, message);
  } else {
    pellmora::complain(HOST_COMMAND, message);
  }
  if (json) {
    const pellmora::Json document =
        pellmora::hostReportDocument(mode, pellmora::Json::array(), message, EXIT_USAGE_ERROR);
    (void)pellmora::writeStandardOutput(pellmora::jsonDocumentText(document));
  }
  return EXIT_USAGE_ERROR;
}

// Why the motion files could not be written to `dir`, or "" when they can.
std::string outputDirectoryProblem(const std::string& dir) {
  struct stat info {};
  const bool found = ::stat(dir.c_str(), &info) == 0;
  int why = found ? 0 : errno;
  if (found && !S_ISDIR(info.st_mode)) why = ENOTDIR;
  if (why == 0 && ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) why = errno;
  if (why != 0) return "output directory " + dir + " is not writable: " + std::strerror(why);
  if (!pellmora::hostSetDirectory(dir.c_str())) {
    return "output directory path of " + std::to_string(dir.size()) +
           " characters does not fit the directory answer (at most " +
           std::to_string(pellmora::FILE_NAME_BUFFER_SIZE - 2) + ")";
  }
  return "";
}

bool isFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The module built or installed beside this program.
std::string defaultModulePath() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "pellmora.so";
  std::string dir(self, static_cast<std::size_t>(n));
  dir.erase(dir.rfind('/') + 1);
  for (const char* candidate :
       {"pellmora.so", "../lib/pellmora/pellmora.so", "../lib/pellmora.so"}) {
    if (isFile(dir + candidate)) return dir + candidate;
  }
  return dir + "pellmora.so";
}

void listServers(const pellmora::ModuleDescriptor* descriptor, const char* path) {
  std::printf("module %s: signature 0x%08x, descriptor version %u, platform 0x%x\n", path,
              static_cast<unsigned>(descriptor->signature),
              static_cast<unsigned>(descriptor->descriptorVersion),
              static_cast<unsigned>(descriptor->platformCode));
  for (const pellmora::ServerEntry* entry = descriptor->servers;
       entry->className || entry->name || entry->activate; ++entry) {
    std::printf("  %-16s %s\n", entry->className ? entry->className : "(null)",
                entry->name ? entry->name : "(null)");
  }
}

// Loads the module, lists its servers when asked and finds the Pellmora command. Returns
// it, or null with the reason in `error` (the module is then unloaded).
const pellmora::ServerEntry* loadConverter(const pellmora::HostOptions& options,
                                           pellmora::LoadedModule* module, std::string* error) {
  if (!pellmora::hostLoadModule(options.modulePath.c_str(), module, error)) return nullptr;
  if (options.list) listServers(module->descriptor, options.modulePath.c_str());
  const pellmora::ServerEntry* server =
      pellmora::hostFindServer(module->descriptor, "StagerGeneric", "Pellmora");
  if (server == nullptr) {
    *error = "module " + options.modulePath + " has no command Pellmora of class StagerGeneric";
    pellmora::hostUnloadModule(module);
  }
  return server;
}

pellmora::CaptureRunSettings runSettings(const pellmora::HostOptions& options) {
  pellmora::CaptureRunSettings settings;
  settings.outDir = options.outDir;
  settings.check = options.check;
  settings.strict = options.strict;
  settings.perCapture = options.perCapture;
  settings.noClobber = options.noClobber;
  settings.maxOutput = options.maxOutput;
  settings.maxCapture = options.maxCapture;
  settings.conversion = options.conversion;
  settings.conversion.take = options.take;
  settings.conversion.fillGaps = options.fillGaps;
  settings.verify = options.verify;
  settings.verifyTolerance = options.verifyTolerance;
  // Read as the module reads them, so that the check and the proof read as it does.
  settings.reading.threads =
      pellmora::conversionThreadCount(std::getenv(pellmora::THREADS_VARIABLE));
  settings.reading.streamBytes =
      pellmora::htrStreamBytesFromText(std::getenv(pellmora::STREAM_BYTES_VARIABLE));
  return settings;
}

// Says on stderr which variables of the user's environment the command line's options
// replace: the module is handed its options through its environment, so a PELLMORA_KEY_RATE
// found there would otherwise be replaced (or unset) without a word.
void reportReplacedVariables(const pellmora::HostOptions& options) {
  struct Handed {
    const char* name;
    bool given;          // the option is on the command line
    std::string option;  // as the library names it, with its value when it has one
    std::string value;   // what the module is handed; empty: unset
  };
  const std::string take = std::to_string(options.take);
  const Handed handed[] = {
      {pellmora::KEY_RATE_VARIABLE, !options.keyRate.empty(), "key-rate=" + options.keyRate,
       options.keyRate},
      {pellmora::RESAMPLE_VARIABLE, !options.resample.empty(), "resample=" + options.resample,
       options.resample},
      {pellmora::REDUCE_VARIABLE, options.reduce,
       options.reduceText.empty() ? "reduce" : "reduce=" + options.reduceText,
       options.reduce ? pellmora::reduceToleranceText(&options.conversion) : ""},
      {pellmora::UNWRAP_VARIABLE, options.unwrap, "unwrap", options.unwrap ? "1" : ""},
      {pellmora::UNITS_VARIABLE, !options.units.empty(), "units=" + options.units, options.units},
      {pellmora::WITH_BASE_VARIABLE, options.withBase, "with-base", options.withBase ? "1" : ""},
      {pellmora::UP_VARIABLE, !options.up.empty(), "up=" + options.up, options.up},
      {pellmora::ROWS_VARIABLE, !options.rows.empty(), "rows=" + options.rows, options.rows},
      // The take and the gap fill are handed over always (capture_run.cpp).
      {pellmora::TAKE_VARIABLE, options.take != 0, "take=" + take, take},
      {pellmora::FILL_GAPS_VARIABLE, options.fillGaps, "fill-gaps", options.fillGaps ? "1" : "0"},
  };
  for (const Handed& h : handed) {
    const char* found = std::getenv(h.name);
    if (found == nullptr || h.value == found) continue;
    std::string line =
        std::string("pellmora-host: ") + h.name + "=" + found + " in the environment ";
    if (h.given) {
      line += "is replaced by " + pellmora::hostFlagOf(h.option);
    } else {
      const std::string name = h.option.substr(0, h.option.find('='));
      line += "is not used: the conversion takes its options from the command line (no " +
              pellmora::hostFlagOf(name) + ")";
    }
    (void)std::fputs((line + "\n").c_str(), stderr);
  }
}

// Sets the module's environment to the conversion options of the command line: each
// variable set for an option given, unset otherwise, so that the conversion (and its
// proof) is the one the command line asks for; a variable of the user's it replaces is
// named on stderr.
void setModuleEnvironment(const pellmora::HostOptions& options) {
  reportReplacedVariables(options);
  const auto set = [](const char* name, bool given, const std::string& value) {
    if (given) {
      (void)::setenv(name, value.c_str(), 1);
    } else {
      (void)::unsetenv(name);
    }
  };
  set(pellmora::KEY_RATE_VARIABLE, !options.keyRate.empty(), options.keyRate);
  set(pellmora::RESAMPLE_VARIABLE, !options.resample.empty(), options.resample);
  set(pellmora::REDUCE_VARIABLE, options.reduce,
      pellmora::reduceToleranceText(&options.conversion));
  set(pellmora::UNWRAP_VARIABLE, options.unwrap, "1");
  set(pellmora::UNITS_VARIABLE, !options.units.empty(), options.units);
  set(pellmora::WITH_BASE_VARIABLE, options.withBase, "1");
  set(pellmora::UP_VARIABLE, !options.up.empty(), options.up);
  set(pellmora::ROWS_VARIABLE, !options.rows.empty(), options.rows);
}

// Runs every capture, in child processes with --jobs, and reports each as it is done
// (into `captures` under --json). Returns the exit status the captures give.
int runCaptures(const pellmora::HostOptions& options,
                const std::vector<pellmora::CaptureInput>& inputs,
                const pellmora::ServerEntry* server, pellmora::Json* captures) {
  const pellmora::CaptureRunSettings settings = runSettings(options);
  int status = EXIT_OK;
  const auto deliver = [&](const pellmora::CaptureOutcome& outcome) {
    if (pellmora::outcomeFailed(outcome)) status = EXIT_FAILED;
    if (options.json) {
      captures->push_back(pellmora::outcomeJson(outcome));
    } else {
      (void)pellmora::writeStandardOutput(pellmora::outcomeText(outcome, options.quiet));
    }
    (void)std::fputs(pellmora::outcomeErrors(outcome).c_str(), stderr);
  };
  if (options.jobs > 1 && inputs.size() > 1) {
    const auto process = [&](const pellmora::CaptureInput& input, const pellmora::WriteGate& gate) {
      pellmora::CaptureRunSettings gated = settings;
      gated.beforeWriting = gate;
      return pellmora::checkAndConvert(input, gated, server);
    };
    pellmora::runInChildProcesses(inputs, options.jobs, !options.check, process, deliver);
  } else {
    for (const pellmora::CaptureInput& input : inputs) {
      pellmora::CaptureOutcome outcome;
      try {
        outcome = pellmora::checkAndConvert(input, settings, server);
      } catch (const std::exception& e) {
        outcome = pellmora::thrownOutcome(input, !options.check, e);
      }
      deliver(outcome);
    }
  }
  return status;
}

// The whole command; main() adds only what no step may let escape.
int run(int argc, char** argv) {
  // As a real host does; the module's text handling must not depend on it.
  (void)std::setlocale(LC_ALL, "");  // without it the run stays in "C": fine too

  pellmora::HostOptions options;
  std::string error;
  if (!pellmora::parseHostOptions(argc - 1, argv + 1, &options, &error))
    return stopBeforeAnyRun(pellmora::hostJsonAsked(argc - 1, argv + 1), nullptr, error, true);
  if (options.help || options.version)
    return pellmora::printHelpOrVersion(HOST_COMMAND, options.help, pellmora::hostHelp());
  const char* mode = options.check ? "check" : "convert";
  if (!options.check) {
    error = outputDirectoryProblem(options.outDir);
    if (!error.empty()) return stopBeforeAnyRun(options.json, mode, error, false);
  }
  if (options.modulePath.empty()) options.modulePath = defaultModulePath();
  setModuleEnvironment(options);
  const std::vector<pellmora::CaptureInput> inputs =
      pellmora::expandCaptureArguments(options.captures);
  if (options.perCapture && !options.check) {
    error = pellmora::perCaptureCollisions(inputs);
    if (!error.empty()) return stopBeforeAnyRun(options.json, mode, error, false);
  }
  // Captures whose files would replace each other's in the one folder: refused unless asked.
  if (!options.check && !options.perCapture && !options.replaceAcrossCaptures &&
      inputs.size() > 1) {
    error = pellmora::sharedFileCollisions(inputs, options.outDir, options.take);
    if (!error.empty()) return stopBeforeAnyRun(options.json, mode, error, false);
  }

  // --check reads captures only: the module is loaded for conversions and --list.
  pellmora::LoadedModule module;
  const pellmora::ServerEntry* server = nullptr;
  if (!options.check || options.list) {
    server = loadConverter(options, &module, &error);
    if (server == nullptr) return stopBeforeAnyRun(options.json, mode, error, false);
  }
  pellmora::Json captures = pellmora::Json::array();
  const int status = runCaptures(options, inputs, server, &captures);
  pellmora::hostUnloadModule(&module);

  if (options.json) {
    (void)pellmora::writeStandardOutput(
        pellmora::jsonDocumentText(pellmora::hostReportDocument(mode, captures, "", status)));
  }
  // The report is part of the result: output lost on the way fails the run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    pellmora::complain(HOST_COMMAND, "cannot write the report to standard output");
    return EXIT_FAILED;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const bool json = pellmora::hostJsonAsked(argc - 1, argv + 1);
  return pellmora::runGuarded(HOST_COMMAND, [&] {
    try {
      return run(argc, argv);
    } catch (const std::exception& e) {
      // Out of memory for the reports of a very large batch, most likely: under --json
      // the one document still comes, carrying it.
      if (json) {
        const pellmora::Json document =
            pellmora::hostReportDocument(nullptr, pellmora::Json::array(), e.what(), EXIT_FAILED);
        (void)pellmora::writeStandardOutput(pellmora::jsonDocumentText(document));
      }
      throw;
    }
  });
}

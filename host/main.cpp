// pellmora-host: a stand-in for the animation host. Loads the module, checks each capture,
// runs the module's "Pellmora" command once per capture, and reports what each run did
// and what the check found.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/capture_run.h"
#include "host/host_options.h"
#include "host/host_services.h"
#include "tools/cli/command_line.h"

namespace {

constexpr int EXIT_RUNS_OK = 0;
constexpr int EXIT_RUN_FAILED = 1;
constexpr int EXIT_USAGE = 2;

int usageError(const std::string& message) {
  (void)std::fputs(pellmora::hostUsageError(message).c_str(), stderr);
  return EXIT_USAGE;
}

// Refuses, before any run, an output directory the motion files could not be written to.
int checkOutputDirectory(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) {
    return usageError("output directory " + dir + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    return usageError("output directory " + dir + ": " + std::strerror(ENOTDIR));
  }
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return usageError("output directory " + dir + " is not writable: " + std::strerror(errno));
  }
  return EXIT_RUNS_OK;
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

// The whole command; main() adds only what no step may let escape.
int run(int argc, char** argv) {
  // As a real host does; the module's text handling must not depend on it.
  (void)std::setlocale(LC_ALL, "");  // without it the run stays in "C": fine too

  pellmora::HostOptions options;
  std::string error;
  if (!pellmora::parseHostOptions(argc - 1, argv + 1, &options, &error)) return usageError(error);
  if (options.help || options.version) {
    const std::string text = options.help ? pellmora::hostHelp() : pellmora::hostVersion();
    return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? EXIT_RUN_FAILED
                                                                            : EXIT_RUNS_OK;
  }
  if (!options.check) {
    if (const int refused = checkOutputDirectory(options.outDir); refused != EXIT_RUNS_OK)
      return refused;
    if (!pellmora::hostSetDirectory(options.outDir.c_str()))
      return usageError("output directory path too long");
  }
  if (options.modulePath.empty()) options.modulePath = defaultModulePath();

  // --check reads captures only: the module is loaded for conversions and --list.
  pellmora::LoadedModule module;
  const pellmora::ServerEntry* server = nullptr;
  if (!options.check || options.list) {
    if (!pellmora::hostLoadModule(options.modulePath.c_str(), &module, &error)) {
      std::fprintf(stderr, "pellmora-host: %s\n", error.c_str());
      return EXIT_USAGE;
    }
    if (options.list) listServers(module.descriptor, options.modulePath.c_str());
    server = pellmora::hostFindServer(module.descriptor, "StagerGeneric", "Pellmora");
    if (!server) {
      std::fprintf(stderr,
                   "pellmora-host: module %s has no command Pellmora of class StagerGeneric\n",
                   options.modulePath.c_str());
      pellmora::hostUnloadModule(&module);
      return EXIT_USAGE;
    }
  }

  pellmora::CaptureRunSettings settings;
  settings.outDir = options.outDir;
  settings.check = options.check;
  settings.strict = options.strict;
  settings.perCapture = options.perCapture;
  settings.noClobber = options.noClobber;
  const std::vector<pellmora::CaptureInput> inputs =
      pellmora::expandCaptureArguments(options.captures);

  int status = EXIT_RUNS_OK;
  pellmora::Json captures = pellmora::Json::array();
  const auto deliver = [&](const pellmora::CaptureOutcome& outcome) {
    if (pellmora::outcomeFailed(outcome)) status = EXIT_RUN_FAILED;
    if (options.json) {
      captures.push_back(pellmora::outcomeJson(outcome));
    } else {
      (void)std::fputs(pellmora::outcomeText(outcome, options.quiet).c_str(), stdout);
    }
    (void)std::fflush(stdout);
    (void)std::fputs(pellmora::outcomeErrors(outcome).c_str(), stderr);
  };
  const auto process = [&](const pellmora::CaptureInput& input) {
    return pellmora::checkAndConvert(input, settings, server);
  };
  if (options.jobs > 1 && inputs.size() > 1) {
    pellmora::runInChildProcesses(inputs, options.jobs, !options.check, process, deliver);
  } else {
    for (const pellmora::CaptureInput& input : inputs) deliver(process(input));
  }
  pellmora::hostUnloadModule(&module);

  if (options.json) {
    const pellmora::Json document = {{"program", "pellmora-host"},
                                     {"version", pellmora::commandVersion()},
                                     {"mode", options.check ? "check" : "convert"},
                                     {"captures", captures},
                                     {"exitStatus", status}};
    // Paths and segment names are bytes; any that are not UTF-8 show as U+FFFD.
    const std::string text =
        document.dump(2, ' ', false, pellmora::Json::error_handler_t::replace) + "\n";
    (void)std::fputs(text.c_str(), stdout);
  }
  // The report is part of the result: output lost on the way fails the run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "pellmora-host: cannot write the report to standard output\n");
    return EXIT_RUN_FAILED;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Out of memory for the reports of a very large batch, most likely.
    std::fprintf(stderr, "pellmora-host: %s\n", e.what());
    return EXIT_RUN_FAILED;
  }
}

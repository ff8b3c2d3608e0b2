// pellmora-host: a stand-in for the animation host. Loads the module, runs its
// "Pellmora" command once per capture given, and reports what each run did.

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace {

constexpr int EXIT_RUNS_OK = 0;
constexpr int EXIT_RUN_FAILED = 1;
constexpr int EXIT_USAGE = 2;

const char* const USAGE =
    "pellmora-host " PELLMORA_VERSION
    ": runs the Pellmora converter of a module on HTR captures\n"
    "usage: pellmora-host [--module FILE] [--out DIR] [--list] CAPTURE.htr...\n"
    "  --module FILE  the module to load (default: pellmora.so beside this program)\n"
    "  --out DIR      where the motion files go (default: the current directory)\n"
    "  --list         print the module's server table\n"
    "  --version      print the version\n"
    "  --help         print this text\n";

int usageError(const char* message) {
  std::fprintf(stderr, "pellmora-host: %s\n%s", message, USAGE);
  return EXIT_USAGE;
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

// Runs the command on one capture and reports it; returns the result code,
// or -1 when the host refused the capture.
int runCapture(const pellmora::ServerEntry* server, const char* capture,
               const std::string& outDir) {
  std::printf("%s\n", capture);
  if (!pellmora::hostSetCapture(capture)) {
    std::fprintf(
        stderr,
        "pellmora-host: %s: path of %zu characters does not fit the file requester's buffer "
        "(at most %d); not run\n",
        capture, std::strlen(capture), pellmora::FILE_NAME_BUFFER_SIZE - 1);
    std::printf("  refused: path too long for the file requester\n");
    return -1;
  }
  const auto before = pellmora::hostListMotionFiles(outDir.c_str());
  const int code = server->activate(pellmora::ACTIVATION_VERSION, pellmora::hostLookup, nullptr,
                                    server->extraInfo);
  const auto after = pellmora::hostListMotionFiles(outDir.c_str());
  std::vector<std::string> created, replaced;
  pellmora::hostChangedMotionFiles(before, after, &created, &replaced);
  std::printf("  result %d: %s\n", code, pellmora::hostResultMeaning(code));
  const std::string& prefix = pellmora::hostSession()->directory;
  for (const auto& name : created) std::printf("  created  %s%s\n", prefix.c_str(), name.c_str());
  for (const auto& name : replaced) std::printf("  replaced %s%s\n", prefix.c_str(), name.c_str());
  if (created.empty() && replaced.empty()) std::printf("  no motion file created or replaced\n");
  std::printf("  %zu created, %zu replaced\n", created.size(), replaced.size());
  if (code != pellmora::ACTIVATION_OK) {
    std::fprintf(stderr, "pellmora-host: %s: result %d (%s)\n", capture, code,
                 pellmora::hostResultMeaning(code));
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // As a real host does; the module's text handling must not depend on it.
  (void)std::setlocale(LC_ALL, "");  // without it the run stays in "C": fine too

  std::string modulePath;
  std::string outDir = ".";
  bool list = false;
  std::vector<const char*> captures;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!optionsDone && (std::strcmp(arg, "--module") == 0 || std::strcmp(arg, "--out") == 0)) {
      if (i + 1 >= argc) return usageError((std::string(arg) + " needs a value").c_str());
      (arg[2] == 'm' ? modulePath : outDir) = argv[++i];
    } else if (!optionsDone && std::strcmp(arg, "--list") == 0) {
      list = true;
    } else if (!optionsDone && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      std::fputs(USAGE, stdout);
      return EXIT_RUNS_OK;
    } else if (!optionsDone && std::strcmp(arg, "--version") == 0) {
      std::puts("pellmora-host " PELLMORA_VERSION);
      return EXIT_RUNS_OK;
    } else if (!optionsDone && std::strcmp(arg, "--") == 0) {
      optionsDone = true;
    } else if (!optionsDone && arg[0] == '-' && arg[1] != '\0') {
      return usageError((std::string("unknown option ") + arg).c_str());
    } else {
      captures.push_back(arg);
    }
  }
  if (captures.empty() && !list) return usageError("no capture given");
  if (outDir.empty()) return usageError("--out needs a directory");
  struct stat info {};
  if (::stat(outDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return usageError(("output directory " + outDir + " does not exist").c_str());
  }
  if (!pellmora::hostSetDirectory(outDir.c_str()))
    return usageError("output directory path too long");
  if (modulePath.empty()) modulePath = defaultModulePath();

  pellmora::LoadedModule module;
  std::string error;
  if (!pellmora::hostLoadModule(modulePath.c_str(), &module, &error)) {
    std::fprintf(stderr, "pellmora-host: %s\n", error.c_str());
    return EXIT_USAGE;
  }
  if (list) listServers(module.descriptor, modulePath.c_str());
  const pellmora::ServerEntry* server =
      pellmora::hostFindServer(module.descriptor, "StagerGeneric", "Pellmora");
  if (!server) {
    std::fprintf(stderr,
                 "pellmora-host: module %s has no command Pellmora of class StagerGeneric\n",
                 modulePath.c_str());
    pellmora::hostUnloadModule(&module);
    return EXIT_USAGE;
  }
  int status = EXIT_RUNS_OK;
  for (const char* capture : captures) {
    if (runCapture(server, capture, outDir) != pellmora::ACTIVATION_OK) status = EXIT_RUN_FAILED;
  }
  pellmora::hostUnloadModule(&module);
  // The report is part of the result: output lost on the way fails the run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "pellmora-host: cannot write the report to standard output\n");
    return EXIT_RUN_FAILED;
  }
  return status;
}

// pellmora-module-run: the module's conversion alone, as a host runs it, without
// the stand-in host's capture check and report.
//
//   pellmora-module-run MODULE.so CAPTURE.htr OUTDIR
//
// Loads the module, starts it, finds the command "Pellmora" of class
// "StagerGeneric" and runs it once with services of its own: the file
// requester answers CAPTURE.htr, the directory service OUTDIR with a trailing
// '/'. Exits with the run's result code (0 when it ended normally), or 2 when
// the module cannot be loaded or run. Prints nothing on success.

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pellmora/abi/host_services.h"
#include "pellmora/abi/module_descriptor.h"

namespace {

std::string capturePath;
std::string directoryAnswer;

int infoMessage(const char* text) {
  std::fprintf(stderr, "pellmora-module-run: module says: %s\n", text ? text : "");
  return 1;
}

int fileRequest(int /*kind*/, pellmora::FileRequestRecord* record) {
  if (!record || !record->fullName) return 0;
  std::memcpy(record->fullName, capturePath.c_str(), capturePath.size() + 1);
  return 1;
}

const char* directoryInfo(const char* kind) {
  return kind && std::strcmp(kind, "Scenes") == 0 ? directoryAnswer.c_str() : nullptr;
}

void* lookup(const char* name, int /*flags*/) {
  if (!name) return nullptr;
  if (std::strcmp(name, pellmora::INFO_MESSAGES_SERVICE) == 0)
    return reinterpret_cast<void*>(infoMessage);
  if (std::strcmp(name, pellmora::FILE_REQUEST_SERVICE) == 0)
    return reinterpret_cast<void*>(fileRequest);
  if (std::strcmp(name, pellmora::DIRECTORY_INFO_SERVICE) == 0)
    return reinterpret_cast<void*>(directoryInfo);
  return nullptr;
}

int fail(const char* what, const char* detail) {
  std::fprintf(stderr, "pellmora-module-run: %s%s%s\n", what, detail ? ": " : "",
               detail ? detail : "");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: pellmora-module-run MODULE.so CAPTURE.htr OUTDIR\n", stderr);
    return 2;
  }
  capturePath = argv[2];
  directoryAnswer = argv[3];
  if (directoryAnswer.empty() || directoryAnswer.back() != '/') directoryAnswer += '/';
  const auto limit = static_cast<std::size_t>(pellmora::FILE_NAME_BUFFER_SIZE);
  if (capturePath.size() >= limit || directoryAnswer.size() >= limit)
    return fail("a path does not fit the host's buffers", nullptr);

  std::string modulePath = argv[1];
  if (modulePath.find('/') == std::string::npos) modulePath = "./" + modulePath;
  void* handle = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail("cannot load the module", ::dlerror());
  const auto* descriptor =
      static_cast<const pellmora::ModuleDescriptor*>(::dlsym(handle, "_mod_descrip"));
  if (!descriptor || descriptor->signature != pellmora::MODULE_SIGNATURE || !descriptor->startup ||
      !descriptor->shutdown || !descriptor->servers)
    return fail("the module has no usable descriptor", nullptr);
  const pellmora::ServerEntry* server = descriptor->servers;
  for (; server->className || server->name || server->activate; ++server) {
    if (server->className && server->name && server->activate &&
        std::strcmp(server->className, "StagerGeneric") == 0 &&
        std::strcmp(server->name, "Pellmora") == 0)
      break;
  }
  if (!server->activate) return fail("the module has no command Pellmora", nullptr);
  void* moduleData = descriptor->startup();
  if (!moduleData) return fail("the module's start-up failed", nullptr);
  const int result =
      server->activate(pellmora::ACTIVATION_VERSION, lookup, nullptr, server->extraInfo);
  descriptor->shutdown(moduleData);
  ::dlclose(handle);
  return result;
}

/*
 * Plays the host for a conversion module: loads it, answers its service lookups and gathers what a
 * run reports. The callbacks take no context pointer, so they share one `session`, which holds the
 * state of one run at a time. The directory and capture are set first and hostAskRunReport
 * prepares the report; the module then reaches the callbacks through hostLookup, and the caller
 * reads the results from the session.
 */
#include "host/host_services.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"

namespace pellmora {
namespace {

HostSession session;

// "Info Messages 2": the module's reason for a failed run, kept for the report.
int hostInfoMessage(const char* text) {
  // Growing the list can throw; catching it here keeps the exception from unwinding into the
  // module that called.
  try {
    session.messages.emplace_back(text ? text : "");
  } catch (...) {
    return 0;  // no room: the report gives the result's meaning alone
  }
  return 1;
}

// `data` must point to a ConversionResult, as the cast is unchecked. A null leaves `reported`
// false, as hostAskRunReport set it.
void hostDeliverRun(const void* data) {
  const auto* result = static_cast<const ConversionResult*>(data);
  if (!result) return;
  session.reported = true;
  session.status = result->status;
  session.report = result->report;
  session.account = result->account;
  session.accountError = result->accountError;
}

int hostGateRun(const void* data) {
  const auto* sofar = static_cast<const ConversionResult*>(data);
  return sofar && session.gate ? session.gate(*sofar) : 0;
}

RunReportService runReportService{0, 0, nullptr, hostDeliverRun, commandAdviceOf};

}  // namespace

HostSession* hostSession() {
  return &session;
}

// The swap empties the session's list, so messages taken once do not show up again with the next
// run's.
std::vector<std::string> hostTakeMessages() {
  std::vector<std::string> taken;
  taken.swap(session.messages);
  return taken;
}

// The stored directory ends in one added slash if it had none: "/tmp/out" (8 characters) becomes
// "/tmp/out/" (9). The length is tested after that, with `>=` to leave room for the closing NUL;
// on 0 the earlier directory stays.
int hostSetDirectory(const char* directory) {
  std::string answer = directory;
  if (answer.empty() || answer.back() != '/') answer += '/';
  if (answer.size() >= static_cast<std::size_t>(FILE_NAME_BUFFER_SIZE)) return 0;
  session.directory = std::move(answer);
  return 1;
}

int hostSetCapture(const char* path) {
  if (std::strlen(path) >= static_cast<std::size_t>(FILE_NAME_BUFFER_SIZE)) return 0;
  session.capture = path;
  return 1;
}

void* hostLookup(const char* name, int /*flags*/) {
  if (!name) return nullptr;
  if (std::strcmp(name, INFO_MESSAGES_SERVICE) == 0)
    return reinterpret_cast<void*>(hostInfoMessage);
  if (std::strcmp(name, FILE_REQUEST_SERVICE) == 0) return reinterpret_cast<void*>(hostFileRequest);
  if (std::strcmp(name, DIRECTORY_INFO_SERVICE) == 0)
    return reinterpret_cast<void*>(hostDirectoryInfo);
  if (std::strcmp(name, RUN_REPORT_SERVICE) == 0) {
    // hostFileRequest reads this: with a gate set, it hands out the capture only after this
    // lookup.
    session.reportLookedUp = true;
    return const_cast<RunReportService*>(hostRunReport());
  }
  return nullptr;
}

const RunReportService* hostRunReport() {
  return &runReportService;
}

// Call before each run, since it also clears what the last run left in `reported` and
// `reportLookedUp`.
void hostAskRunReport(bool want, std::function<int(const ConversionResult& sofar)> gate) {
  session.wantReport = want;
  session.reported = false;
  session.reportLookedUp = false;
  runReportService.wanted = want ? 1 : 0;
  runReportService.lookFirst = gate ? 1 : 0;
  runReportService.beforeWriting = gate ? hostGateRun : nullptr;
  // Moved last, because the lines above still test `gate`.
  session.gate = std::move(gate);
}

int hostFileRequest(int /*kind*/, FileRequestRecord* record) {
  ++session.fileRequests;
  // Cleared on each request, so that true afterwards means this one failed on the path's length.
  session.refused = false;
  if (!record || !record->fullName) return 0;
  // Checks that must come before writing are the run report's: a run that did not look it
  // up gets no capture (as a cancel), and the host checks first instead.
  if (session.gate && !session.reportLookedUp) {
    record->fullName[0] = '\0';
    return 0;
  }
  if (session.capture.size() >= static_cast<std::size_t>(FILE_NAME_BUFFER_SIZE)) {
    session.refused = true;
    record->fullName[0] = '\0';
    return 0;
  }
  // The extra byte is the closing NUL; the check above ensures that it fits in
  // FILE_NAME_BUFFER_SIZE.
  std::memcpy(record->fullName, session.capture.c_str(), session.capture.size() + 1);
  return 1;
}

// The pointer is into the session's own string, so the next hostSetDirectory can invalidate it.
const char* hostDirectoryInfo(const char* kind) {
  if (!kind || std::strcmp(kind, "Scenes") != 0) return nullptr;
  return session.directory.c_str();
}

// dlopen searches the library path for a name without a slash; "m.so" becomes "./m.so" to mean the
// current folder.
std::string hostModuleFilePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

int hostLoadModule(const char* path, LoadedModule* module, std::string* error) {
  *module = LoadedModule{};
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a run.
  void* handle = ::dlopen(hostModuleFilePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    *error = std::string("cannot load module ") + path + ": " + (why ? why : "unknown error");
    return 0;
  }
  const auto* descriptor = static_cast<const ModuleDescriptor*>(::dlsym(handle, "_mod_descrip"));
  if (!descriptor) {
    *error = std::string("module ") + path + " has no _mod_descrip";
  } else if (descriptor->signature != MODULE_SIGNATURE) {
    *error = std::string("module ") + path + ": descriptor signature is not 0x04121994";
  } else if (descriptor->descriptorVersion != MODULE_DESCRIPTOR_VERSION) {
    *error = std::string("module ") + path + ": descriptor version " +
             std::to_string(descriptor->descriptorVersion) + ", expected 3";
  } else if (!descriptor->startup || !descriptor->shutdown || !descriptor->servers) {
    *error =
        std::string("module ") + path + ": descriptor lacks start-up, shut-down or server table";
  } else {
    // Start-up runs only once the descriptor has passed every check; a null result falls through
    // to dlclose.
    void* moduleData = descriptor->startup();
    if (moduleData) {
      module->handle = handle;
      module->descriptor = descriptor;
      module->moduleData = moduleData;
      return 1;
    }
    *error = std::string("module ") + path + ": start-up failed";
  }
  ::dlclose(handle);
  return 0;
}

// Shutdown comes before dlclose because its code lives in the library. The reset makes a second
// call do nothing.
void hostUnloadModule(LoadedModule* module) {
  if (!module->handle) return;
  module->descriptor->shutdown(module->moduleData);
  ::dlclose(module->handle);
  *module = LoadedModule{};
}

const ServerEntry* hostFindServer(const ModuleDescriptor* descriptor, const char* className,
                                  const char* name) {
  // Only an entry with all three fields null ends the table; a partly filled one is skipped.
  for (const ServerEntry* entry = descriptor->servers;
       entry->className || entry->name || entry->activate; ++entry) {
    if (entry->className && entry->name && entry->activate &&
        std::strcmp(entry->className, className) == 0 && std::strcmp(entry->name, name) == 0) {
      return entry;
    }
  }
  return nullptr;
}

const char* hostResultMeaning(int code) {
  switch (code) {
    case ACTIVATION_OK: return "ACTIVATION_OK, the run ended normally";
    case ACTIVATION_BAD_VERSION:
      return "ACTIVATION_BAD_VERSION, the module does not speak this host's interface version";
    case ACTIVATION_MISSING_SERVICE:
      return "ACTIVATION_MISSING_SERVICE, a host service the command needs is missing";
    case ACTIVATION_FAILED:
      return "ACTIVATION_FAILED, out of memory, capture too large, or a motion file could not be "
             "written";
    default: return "unknown result code";
  }
}

// A reason replaces the general meaning only for ACTIVATION_FAILED: "disk full" gives
// "ACTIVATION_FAILED: disk full".
std::string hostResultText(int code, const std::string& reason) {
  if (code != ACTIVATION_FAILED || reason.empty()) return hostResultMeaning(code);
  return "ACTIVATION_FAILED: " + reason;
}

}  // namespace pellmora

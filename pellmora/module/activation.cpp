#include "pellmora/module/activation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "pellmora/abi/host_services.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/module/converter_run.h"
#include "pellmora/parallel/parallel.h"
#include "pellmora/run/conversion_run.h"

namespace pellmora {

const ServerEntry SERVER_TABLE[2] = {
    {"StagerGeneric", "Pellmora", activateConverter, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

namespace {

// Module-level storage the host's file requester works on; rewritten at the
// start of every run.
FileRequestRecord fileRequest;
FileRequestService fileRequester;

// True when `buffer` holds a NUL within its FILE_NAME_BUFFER_SIZE bytes.
bool isTerminated(const char* buffer) {
  return std::memchr(buffer, '\0', FILE_NAME_BUFFER_SIZE) != nullptr;
}

// The module's environment, as the options' reader looks variables up.
const char* environmentVariable(const char* name) {
  return std::getenv(name);
}

// A run once the services are known: ask for the output directory, let the
// user pick a capture, scan it and write its motion files. A failed run leaves
// its reason in `failure`. May throw std::bad_alloc; the caller turns that into
// ACTIVATION_FAILED.
int runConverter(HostLookup lookup, DirectoryInfoService directoryInfo, std::string* failure) {
  // The module's boundary: the run's settings come from its environment, read here and
  // nowhere below. Options it cannot use stop the run before anything is asked or written.
  ConversionOptions options;
  std::string& why = *failure;
  if (!conversionOptionsFromVariables(environmentVariable, &options, &why))
    return ACTIVATION_FAILED;
  const int threads = conversionThreadCount(std::getenv(THREADS_VARIABLE));
  const std::size_t streamBytes = htrStreamBytesFromText(std::getenv(STREAM_BYTES_VARIABLE));
  auto run = std::make_unique<ConverterRun>();

  const char* scenes = directoryInfo("Scenes");
  if (!scenes) return ACTIVATION_MISSING_SERVICE;
  // A longer directory would have to be cut, and the files would land elsewhere.
  const std::size_t length = strnlen(scenes, FILE_NAME_BUFFER_SIZE);
  if (length >= FILE_NAME_BUFFER_SIZE) {
    why = "the output directory's path does not fit the file requester's buffer (at most " +
          std::to_string(FILE_NAME_BUFFER_SIZE - 1) + " characters)";
    return ACTIVATION_FAILED;
  }
  std::memcpy(run->directory, scenes, length + 1);
  run->nameBuffer[0] = '\0';
  run->fullName[0] = '\0';
  // The optional run report, looked up before the file request: a host whose checks come
  // before writing knows then whether this run will ask it.
  const auto* runReport = static_cast<const RunReportService*>(lookup(RUN_REPORT_SERVICE, 0));

  fileRequest.kind = 1;
  fileRequest.title = "Select HTR";
  fileRequest.fileKind = "Scenes";
  fileRequest.directory = run->directory;
  fileRequest.nameBuffer = run->nameBuffer;
  fileRequest.fullName = run->fullName;
  fileRequest.option = 9;
  fileRequest.hook = nullptr;
  fileRequester(1, &fileRequest);

  // A requester that left a buffer unterminated picked nothing usable.
  if (!isTerminated(run->fullName) || run->fullName[0] == '\0') return ACTIVATION_OK;
  if (!isTerminated(run->directory)) {
    why = "the file requester left the output directory without its end";
    return ACTIVATION_FAILED;
  }
  ConversionRequest request;
  request.path = run->fullName;
  request.directory = run->directory;
  request.options = options;
  // The load's pieces, the scan's chunks and the segments go over the same threads.
  request.reading = CaptureReading{threads, streamBytes};
  request.report = request.account = runReport && runReport->wanted != 0;
  if (runReport) request.spell = runReport->spell;
  if (runReport && runReport->beforeWriting) {
    request.lookFirst = runReport->lookFirst != 0;
    request.beforeWriting = [runReport](const ConversionResult& sofar) {
      return runReport->beforeWriting(&sofar) != 0 ? std::string("refused by the host")
                                                   : std::string();
    };
  }
  const ConversionResult result = runConversion(request);
  if (runReport && runReport->deliver) runReport->deliver(&result);
  why = result.status.message;
  switch (result.status.code) {
    case RunCode::OK:
    // Nothing converted is a normal end for the host's interface; the run's status says
    // why to a host that takes the run's report.
    case RunCode::CANNOT_READ:
    case RunCode::REFUSED: return ACTIVATION_OK;
    case RunCode::ROWS_UNREADABLE:
    case RunCode::BAD_OPTION:
    case RunCode::TOO_MANY_FRAMES:
    case RunCode::NOT_WRITTEN: return ACTIVATION_FAILED;
  }
  return ACTIVATION_FAILED;
}

}  // namespace

void* moduleStartup() {
  // The host only keeps and hands back this marker; it is never dereferenced.
  return reinterpret_cast<void*>(std::uintptr_t{4});  // NOLINT(performance-no-int-to-ptr)
}

void moduleShutdown(void* /*moduleData*/) {}

int activateConverter(int version, HostLookup lookup, void* /*local*/,
                      void* /*serverData*/) noexcept {
  if (version != ACTIVATION_VERSION) return ACTIVATION_BAD_VERSION;
  if (!lookup) return ACTIVATION_MISSING_SERVICE;
  void* messages = lookup(INFO_MESSAGES_SERVICE, 0);
  fileRequester = reinterpret_cast<FileRequestService>(lookup(FILE_REQUEST_SERVICE, 0));
  auto directoryInfo = reinterpret_cast<DirectoryInfoService>(lookup(DIRECTORY_INFO_SERVICE, 0));
  if (!messages || !fileRequester || !directoryInfo) return ACTIVATION_MISSING_SERVICE;
  // A failed run tells the host why through its messages.
  const auto message = reinterpret_cast<InfoMessageService>(messages);
  std::string why;
  int result = ACTIVATION_FAILED;
  try {
    result = runConverter(lookup, directoryInfo, &why);
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  } catch (...) {
    // Anything else thrown: no exception crosses into the host.
    why = "the conversion stopped on an unexpected error";
  }
  if (result == ACTIVATION_FAILED) {
    if (why.empty()) why = "the conversion failed";
    try {
      (void)message(why.c_str());
    } catch (...) {
      (void)message("out of memory");
    }
  }
  return result;
}

}  // namespace pellmora

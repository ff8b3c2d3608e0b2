/*
 * Answers a converter's service lookups from two strings in memory. The setters store the answers,
 * fakeLookup hands out functions by name, and those functions read the strings back. Both strings
 * keep their values between runs, so a test sets them before each one.
 */
#include "pellmora/testing/host_fakes/fake_services.h"

#include <cstring>
#include <string>

namespace pellmora::testing {
namespace {

std::string directoryAnswer;
std::string captureAnswer;

// "Info Messages 2": the converter only checks that it exists.
int fakeInfoMessage(const char* /*text*/) {
  return 1;
}

}  // namespace

int fakeSetDirectory(const char* directory) {
  std::string answer = directory;
  if (answer.empty() || answer.back() != '/') answer += '/';
  // Equality is refused too, which keeps a byte for the terminating null.
  if (answer.size() >= static_cast<std::size_t>(FILE_NAME_BUFFER_SIZE)) return 0;
  directoryAnswer = std::move(answer);
  return 1;
}

int fakeSetCapture(const char* path) {
  if (std::strlen(path) >= static_cast<std::size_t>(FILE_NAME_BUFFER_SIZE)) return 0;
  captureAnswer = path;
  return 1;
}

void* fakeLookup(const char* name, int /*flags*/) {
  if (!name) return nullptr;
  if (std::strcmp(name, INFO_MESSAGES_SERVICE) == 0)
    return reinterpret_cast<void*>(fakeInfoMessage);
  if (std::strcmp(name, FILE_REQUEST_SERVICE) == 0) return reinterpret_cast<void*>(fakeFileRequest);
  if (std::strcmp(name, DIRECTORY_INFO_SERVICE) == 0)
    return reinterpret_cast<void*>(fakeDirectoryInfo);
  return nullptr;
}

int fakeFileRequest(int /*kind*/, FileRequestRecord* record) {
  if (!record || !record->fullName) return 0;
  // The extra byte is the terminating null; the limit in fakeSetCapture keeps the copy within
  // FILE_NAME_BUFFER_SIZE.
  std::memcpy(record->fullName, captureAnswer.c_str(), captureAnswer.size() + 1);
  return 1;
}

const char* fakeDirectoryInfo(const char* kind) {
  if (!kind || std::strcmp(kind, "Scenes") != 0) return nullptr;
  // The pointer refers to the stored string and may dangle after the next fakeSetDirectory.
  return directoryAnswer.c_str();
}

}  // namespace pellmora::testing

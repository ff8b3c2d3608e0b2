#pragma once

// What the converter needs of the host's services: their names, the two it
// calls, and the record the file requester fills. These are the host's ABI:
// field order and types stay as they are.

#include <string>

namespace pellmora {

// Size of each file-name buffer handed to the host's file requester (259
// characters and the terminating NUL).
inline constexpr int FILE_NAME_BUFFER_SIZE = 260;

// Names of the three services a run looks up, in lookup order.
inline constexpr const char* INFO_MESSAGES_SERVICE = "Info Messages 2";
inline constexpr const char* FILE_REQUEST_SERVICE = "File Request 2";
inline constexpr const char* DIRECTORY_INFO_SERVICE = "Directory Info";

// An optional service, looked up after the three: a host offering it gets each run's
// result, so it need not read the capture again for the findings and the account.
inline constexpr const char* RUN_REPORT_SERVICE = "Pellmora Run Report";

// "Pellmora Run Report": `wanted` nonzero asks the run to take the capture check's findings
// and the account in its own pass; `deliver` is called once at the end of every run that
// picked a capture, with the run's ConversionResult (run/conversion_run.h), valid during the
// call only. `beforeWriting`, when not null, is called once the capture is scanned, before
// any file is written, with the run so far (with `lookFirst` nonzero, every take's
// findings taken first): nonzero refuses the run, nothing written. A module that uses it
// looks it up before its file request. `spell`, when not null, writes the options the
// findings advise as the host's users give them (an option's name, e.g. "fill-gaps", to
// "--fill-gaps"). Only a host built from the same sources as the module may offer it.
struct RunReportService {
  int wanted;
  int lookFirst;
  int (*beforeWriting)(const void* sofar);
  void (*deliver)(const void* result);
  std::string (*spell)(const std::string& option);
};

// The file requester's record. The three buffers are FILE_NAME_BUFFER_SIZE
// bytes each and hold NUL-terminated text.
struct FileRequestRecord {
  int kind;              // 1
  int outcome;           // left to the host
  const char* title;     // "Select HTR"
  const char* fileKind;  // "Scenes"
  char* directory;       // in: the directory service's answer; out: the output prefix
  char* nameBuffer;      // in: empty
  char* fullName;        // in: empty; out: the file picked, empty when none
  int option;            // 9
  void* hook;            // null
};

// "File Request 2": called with 1 and the record; fills its buffers. The
// result is not consulted.
using FileRequestService = int (*)(int kind, FileRequestRecord* record);

// "Info Messages 2": called with one NUL-terminated sentence, the reason of a
// failed run; the result is not consulted.
using InfoMessageService = int (*)(const char* text);

// "Directory Info": called with a directory kind ("Scenes"); answers a
// NUL-terminated path of at most 259 characters, or null.
using DirectoryInfoService = const char* (*)(const char* kind);

}  // namespace pellmora

#pragma once

// A capture's outcome as JSON (the shape is in docs/checking.md), and back, as --json prints
// it and as a --jobs child process hands it to its parent; and the document --json
// prints for the whole command. The report, the account and the proof in it are written
// by report/report_json.h.

#include <string>

#include "host/capture_run.h"
#include "report/report_json.h"

namespace pellmora {

// The outcome as a JSON object, and back.
Json outcomeJson(const CaptureOutcome& outcome);
CaptureOutcome outcomeFromJson(const Json& object);

// The one document --json prints: program, version, `mode` ("check", "convert", or null
// when the command line could not be read), `error` (why the command stopped before or
// instead of running the captures, null when it did not), the captures' objects and the
// exit status.
Json hostReportDocument(const char* mode, const Json& captures, const std::string& error,
                        int exitStatus);

}  // namespace pellmora

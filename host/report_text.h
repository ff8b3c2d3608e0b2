#pragma once

// A capture's outcome as people read it: the report on standard output and the error
// lines on standard error.

#include <string>

#include "host/capture_run.h"

namespace pellmora {

// The report for standard output; with `quiet`, only its warnings (nothing when none).
std::string outcomeText(const CaptureOutcome& outcome, bool quiet);

// The lines for standard error, "pellmora-host: PATH: ...": empty unless the capture failed
// for another reason than a warning found by --check.
std::string outcomeErrors(const CaptureOutcome& outcome);

}  // namespace pellmora

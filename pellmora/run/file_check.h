#pragma once

// The capture check and the account of a capture file: each the conversion run with
// writing off (conversion_run.h), so a capture fails them as it fails the conversion,
// with the same reason.

#include <string>
#include <vector>

#include "pellmora/check/capture_check.h"
#include "pellmora/check/conversion_account.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/htr/htr_load.h"

namespace pellmora {

// Reads and checks the capture at `path` with the very scanner the converter runs
// (htrOpenFile: a capture of reading.streamBytes or more is scanned from its file, its
// rows read again per take; on reading's threads).
// Returns 1 when the file was read (report filled), 0 when it could not be opened or
// read, also when a take's rows could not be read again (report->findings empty;
// `error`, when not null, gets the run's reason, e.g. "No such file or directory",
// "Is a directory", "Input/output error (reading the rows of segment ...)"). Writes
// nothing to disk. Findings that advise an option write it through `spell` (null:
// optionNamed).
// Throws std::bad_alloc when the capture does not fit in memory.
int checkCaptureFile(const char* path, CaptureReport* report, std::string* error,
                     const CaptureReading& reading = {}, OptionSpelling spell = nullptr);

// Fills `entries` with the account of converting the capture at `path` with
// `options`, the capture read as `reading` asks. Returns 1, or 0 with `error` set when
// the capture cannot be read ("cannot read the capture: " and the run's reason) or an
// option does not fit it (as settleConversion says).
int conversionAccountOfFile(const char* path, const ConversionOptions* options,
                            std::vector<ConversionAccountEntry>* entries, std::string* error,
                            const CaptureReading& reading = {});

// The check and the account of the capture at `path` from one run: `report` as
// checkCaptureFile gives it and `entries` as conversionAccountOfFile gives them with
// `options`. Returns 1 when the file was read (report filled), 0 as checkCaptureFile
// does (`error`, when not null, gets the run's reason; `entries` empty). When the file
// was read but an option does not fit it, `entries` is empty and `accountError` (when not
// null) says why; else `accountError` is empty. The capture is read as `reading` asks.
// Throws std::bad_alloc when the capture does not fit in memory.
int checkAndAccountCaptureFile(const char* path, const ConversionOptions* options,
                               CaptureReport* report, std::vector<ConversionAccountEntry>* entries,
                               std::string* error, std::string* accountError,
                               const CaptureReading& reading = {});

}  // namespace pellmora

/*
 * Turns one write-off conversion run into a 1 or 0 return and filled out parameters. Each entry
 * point builds its request through the same helper, asks for the report, the account or both, and
 * tests the run's status before moving results out. The run is local to each call, so no state
 * carries over between calls.
 */
#include "pellmora/run/file_check.h"

#include <utility>

#include "pellmora/run/conversion_run.h"

namespace pellmora {
namespace {

// The run with writing off, its report and account as asked.
ConversionResult checkRun(const char* path, const ConversionOptions* options, bool report,
                          bool account, const CaptureReading& reading, OptionSpelling spell) {
  ConversionRequest request;
  request.path = path;
  // Null keeps the request's default options, which checkCaptureFile relies on.
  if (options) request.options = *options;
  request.reading = reading;
  request.write = false;
  request.report = report;
  request.account = account;
  request.spell = spell;
  return runConversion(request);
}

// Looks at the status alone; an option that does not fit is told by accountError.
bool readWhole(const ConversionResult& run) {
  return run.status.code == RunCode::OK;
}

}  // namespace

int checkCaptureFile(const char* path, CaptureReport* report, std::string* error,
                     const CaptureReading& reading, OptionSpelling spell) {
  ConversionResult run = checkRun(path, nullptr, true, false, reading, spell);
  if (error) *error = run.status.message;
  *report = readWhole(run) ? std::move(run.report) : CaptureReport{};
  // The move above took only the report, so the status can still be tested here.
  return readWhole(run) ? 1 : 0;
}

int conversionAccountOfFile(const char* path, const ConversionOptions* options,
                            std::vector<ConversionAccountEntry>* entries, std::string* error,
                            const CaptureReading& reading) {
  ConversionResult run = checkRun(path, options, false, true, reading, nullptr);
  // Cleared before both failure returns, so a 0 never leaves old entries behind.
  entries->clear();
  if (!readWhole(run)) {
    *error = "cannot read the capture: " + run.status.message;
    return 0;
  }
  // A misfit option returns 0 here, but 1 from checkAndAccountCaptureFile, whose report still
  // stands.
  if (!run.accountError.empty()) {
    *error = run.accountError;
    return 0;
  }
  *entries = std::move(run.account);
  return 1;
}

int checkAndAccountCaptureFile(const char* path, const ConversionOptions* options,
                               CaptureReport* report, std::vector<ConversionAccountEntry>* entries,
                               std::string* error, std::string* accountError,
                               const CaptureReading& reading) {
  ConversionResult run = checkRun(path, options, true, true, reading, nullptr);
  *report = CaptureReport{};
  entries->clear();
  if (error) *error = run.status.message;
  if (accountError) accountError->clear();
  if (!readWhole(run)) return 0;
  *report = std::move(run.report);
  *entries = std::move(run.account);
  if (accountError) *accountError = run.accountError;
  return 1;
}

}  // namespace pellmora

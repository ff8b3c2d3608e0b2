#include "pellmora/run/conversion_run.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "pellmora/check/check_output.h"
#include "pellmora/check/take_look.h"
#include "pellmora/convert/capture_scan.h"
#include "pellmora/convert/motion_file_outcome.h"
#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/parallel/parallel.h"

namespace pellmora {
namespace {

void fail(ConversionResult* result, RunCode code, int error, std::string message) {
  result->status = RunStatus{code, error, std::move(message)};
}

// Where each take of `takes` (a conversion's) stands among every take of the capture, as
// the report lists them (captureFilePlan without options): at[segment][take - 1].
std::vector<std::vector<int>> takeIndex(const std::vector<HtrTake>& every, std::size_t segments) {
  std::vector<std::vector<int>> at(segments);
  for (std::size_t t = 0; t < every.size(); ++t) {
    std::vector<int>& of = at[static_cast<std::size_t>(every[t].segment)];
    const auto k = static_cast<std::size_t>(every[t].take - 1);
    if (of.size() <= k) of.resize(k + 1, -1);
    of[k] = static_cast<int>(t);
  }
  return at;
}

// Fills the report (from the looks taken so far; the other takes are read here) and the
// account. A take whose rows cannot be read again fails the run, unless it failed already.
void fillReport(const ConversionRequest& request, int threads, const std::vector<TakeLook>* looks,
                ConversionResult* result) {
  const WorkArea& area = *result->capture;
  if (request.report) {
    std::string why;
    const int error = checkScannedCapture(area, result->notes, area.cutAtNul, &result->report, &why,
                                          threads, looks, request.spell);
    if (error != 0 && result->status.code == RunCode::OK)
      fail(result, RunCode::ROWS_UNREADABLE, error, why);
    else if (error == 0)
      addFormatFindings(result->formatFaults, &result->report);
    // Resampled files hold the keys the resampling writes, not one a frame.
    SettledConversion settled;
    std::string unsettled;
    if (error == 0 && request.options.resampleRate > 0.0 &&
        settleConversion(&area, &result->notes, result->sections, &request.options, &settled,
                         &unsettled)) {
      estimateOutputKeyed(area.frameCount, area.captureBytes,
                          OutputKeying{settled.keyRate, settled.resampleRate}, request.spell,
                          &result->report);
    }
  }
  if (request.account) {
    if (!conversionAccountOfScan(&area, &result->notes, result->sections, &request.options,
                                 &result->account, &result->accountError))
      result->account.clear();
  }
}

// The first planned file that failed, as a status, with how many more failed.
void failedFiles(ConversionResult* result) {
  const MotionFilePlan& plan = result->plan.plan;
  std::size_t first = result->outcomes.size();
  std::size_t failed = 0;
  for (std::size_t f = 0; f < result->outcomes.size() && f < plan.files.size(); ++f) {
    if (result->outcomes[f].result != MotionFileResult::FAILED) continue;
    if (failed++ == 0) first = f;
  }
  if (failed == 0) {
    fail(result, RunCode::NOT_WRITTEN, 0, "no motion file was written");
    return;
  }
  const int error = result->outcomes[first].error;
  std::string why = "cannot write " + plan.files[first].path + ": " + systemErrorText(error);
  if (failed > 1) why += " (and " + std::to_string(failed - 1) + " more files not written)";
  // A full disk or quota is named as such: the folder, what the files needed, what is free.
  const std::string& path = plan.files[first].path;
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  if (std::string full = noSpaceReason(result->outcomes, directory); !full.empty()) {
    why = std::move(full);
    why += failed > 1 ? "; " + std::to_string(failed) + " files not written"
                      : "; " + path + " not written";
  }
  fail(result, RunCode::NOT_WRITTEN, error, std::move(why));
}

// A take the capture lacks, and how many it holds.
std::string noTake(const WorkArea* area, int take) {
  const int takes = htrTakeCount(area);
  return "no take " + std::to_string(take) + ": the capture holds " + std::to_string(takes) +
         (takes == 1 ? " take" : " takes");
}

}  // namespace

ConversionResult runConversion(const ConversionRequest& request) {
  ConversionResult result;
  const int threads = captureReadingThreads(request.reading);
  result.capture = std::make_unique<WorkArea>();
  WorkArea* area = result.capture.get();
  // HTR or BVH, by the capture's first word.
  const bool defaults = conversionOptionsAreDefault(&request.options);
  result.noted = request.report || request.account || request.notes || !defaults;
  CaptureScan scan;
  const int opened = scanCaptureFile(request.path.c_str(), area, result.noted, threads, &scan,
                                     request.reading.streamBytes);
  const HtrLoadStatus& load = scan.load;
  result.opened = opened != 0;
  // A capture read only in part (a read error, a directory) is not converted: its files
  // would stand for data the run never saw.
  if (!opened || load.error != 0) {
    fail(&result, RunCode::CANNOT_READ, load.error, systemErrorText(load.error));
    if (load.error == 0) result.capture.reset();
    return result;
  }
  result.notes = std::move(scan.notes);
  result.sections = scan.sections;
  result.formatFaults = std::move(scan.bvhFaults);
  if (area->readError != 0) {  // a read that failed during a scan from the file
    fail(&result, RunCode::CANNOT_READ, area->readError, systemErrorText(area->readError));
    return result;
  }

  if (!request.write) {
    fillReport(request, threads, nullptr, &result);
    return result;
  }
  std::string why;
  if (!defaults && !settleConversion(area, &result.notes, result.sections, &request.options,
                                     &result.settled, &why))
    fail(&result, RunCode::BAD_OPTION, 0, why);
  captureFilePlan(area, result.sections, request.directory.c_str(), &request.options, &result.plan);
  if (result.status.code == RunCode::OK && area->frameCount > MAX_FRAME_NUMBER) {
    fail(&result, RunCode::TOO_MANY_FRAMES, EFBIG,
         "the capture announces more than " + std::to_string(MAX_FRAME_NUMBER) +
             " frames: nothing was converted");
  }
  const bool lookFirst = request.report && request.lookFirst;
  if (lookFirst) {
    fillReport(request, threads, nullptr, &result);
    if (result.status.code == RunCode::ROWS_UNREADABLE) return result;
  }
  // The caller's refusal comes before what the run would fail on, as a caller that checks
  // first refuses before it converts.
  if (request.beforeWriting) {
    if (std::string refused = request.beforeWriting(result); !refused.empty()) {
      fail(&result, RunCode::REFUSED, 0, std::move(refused));
      return result;
    }
  }
  if (result.status.code == RunCode::BAD_OPTION) {
    if (!lookFirst) fillReport(request, threads, nullptr, &result);
    return result;
  }

  // The findings taken while converting: each converted take is looked at on its worker,
  // from the rows and motion frames it has; the others after.
  std::vector<TakeLook> looks;
  TakeWatch watch;
  CaptureFilePlan every;
  std::vector<std::vector<int>> at;
  const bool watching = request.report && !lookFirst;
  if (watching) {
    captureFilePlan(area, static_cast<int>(area->segments.size()), "", nullptr, &every);
    looks.assign(every.takes.size(), TakeLook{});
    for (TakeLook& look : looks) look.error = -1;
    at = takeIndex(every.takes, area->segments.size());
    watch.seen = [&](const HtrTake& take, const HtrRows& rows, const MotionFrame* frames) {
      const auto& of = at[static_cast<std::size_t>(take.segment)];
      const auto k = static_cast<std::size_t>(take.take - 1);
      if (k >= of.size() || of[k] < 0) return;
      TakeLookScratch scratch;
      TakeLook& look = looks[static_cast<std::size_t>(of[k])];
      if (const int error = lookAtTake(*area, take, rows, frames, &result.notes, &scratch, &look);
          error != 0) {
        look = TakeLook{};
        look.error = -1;  // left to the check's own pass, which reads the take again
      }
    };
  }
  const int written =
      writeMotionFiles(area, result.sections, request.directory.c_str(), request.options, threads,
                       &result.outcomes, &result.settled, watching ? &watch : nullptr);
  if (!written && result.status.code == RunCode::OK) {
    if (request.options.take >= 1 && result.plan.takes.empty())
      fail(&result, RunCode::NOT_WRITTEN, 0, noTake(area, request.options.take));
    else
      failedFiles(&result);
  }
  if (!lookFirst) fillReport(request, threads, watching ? &looks : nullptr, &result);
  return result;
}

void reportScannedConversion(const ConversionRequest& request, ConversionResult* result) {
  if (!result->capture || !result->noted || result->status.code != RunCode::OK) return;
  fillReport(request, captureReadingThreads(request.reading), nullptr, result);
}

}  // namespace pellmora

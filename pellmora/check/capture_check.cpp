#include "pellmora/check/capture_check.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "pellmora/bvh/bvh_reader.h"
#include "pellmora/check/check_output.h"
#include "pellmora/check/internal/check_words.h"
#include "pellmora/check/internal/report_builder.h"
#include "pellmora/convert/capture_scan.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/parallel/parallel.h"
#include "pellmora/text/decimal.h"
#include "pellmora/text/utf8.h"

// The check's entry points, and the words of its messages (check_words.h);
// the report builder's steps are in check_report.cpp, check_warnings.cpp,
// check_notes.cpp and check_frames.cpp.

namespace pellmora {
namespace check_internal {

// A number as the messages print it: integers in full, reals to four
// significant digits, never through the locale.
std::string numberText(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 4);
  return std::string(buffer, result.ptr);
}

// Words of the capture as a message shows them: valid UTF-8 kept, control
// characters and bytes that are not UTF-8 shown as '?', and a word longer
// than a message can use cut after 60 characters.
std::string shown(std::string_view word) {
  constexpr std::size_t MAX_CHARACTERS = 60;
  std::string out;
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < word.size()) {
    if (characters++ == MAX_CHARACTERS) {
      out += "...";
      break;
    }
    char32_t code = 0;
    const std::size_t length = text::decodeUtf8(word.substr(i), &code);
    if (length == 0 || code < 0x20 || code == 0x7f) {
      out += '?';
      ++i;
      continue;
    }
    out.append(word.substr(i, length));
    i += length;
  }
  return out;
}

std::string quoted(std::string_view word) {
  return "\"" + shown(word) + "\"";
}

std::string onLine(int line) {
  return "line " + std::to_string(line);
}

namespace {

// The system's reason for an error number, from any thread.
[[maybe_unused]] std::string reasonFrom(int result, const char* buffer, int code) {
  return result == 0 ? std::string(buffer) : "error " + std::to_string(code);
}
[[maybe_unused]] std::string reasonFrom(const char* result, const char* /*buffer*/, int /*code*/) {
  return result;
}

}  // namespace

std::string systemReason(int code) {
  char buffer[256] = {};
  return reasonFrom(strerror_r(code, buffer, sizeof buffer), buffer, code);
}

}  // namespace check_internal

namespace {

// The noted scan of `area` and its check; returns as checkScannedCapture does.
// With `readFailed`, a read of the capture that failed during the scan (area->readError)
// gives no report either, and its errno.
int checkArea(WorkArea* area, bool loadCutAtNul, CaptureReport* report, std::string* error,
              int threads, OptionSpelling spell = nullptr, bool readFailed = false) {
  *report = CaptureReport{};
  CaptureScan scan;
  scanCaptureText(area, true, threads, &scan);
  if (scan.bvh) return checkCaptureScan(*area, scan, report, error, threads, spell);
  const HtrScanNotes& notes = scan.notes;
  if (readFailed && area->readError != 0) {
    if (error) *error = check_internal::systemReason(area->readError);
    return area->readError;
  }
  return checkScannedCapture(*area, notes, loadCutAtNul || area->cutAtNul, report, error, threads,
                             nullptr, spell);
}

int threadsOf(int threads) {
  return captureReadingThreads(CaptureReading{threads});
}

}  // namespace

void captureReportFilePlan(const CaptureReport& report, const char* directory, int take,
                           MotionFilePlan* plan) {
  std::vector<std::string> stems;
  for (int t = 1; t <= report.takes; ++t) {
    if (take >= 1 && t != take) continue;
    for (const CaptureSegmentReport& segment : report.segments) {
      if (segment.takes.size() < static_cast<std::size_t>(t)) continue;
      stems.emplace_back();
      motionTakeFileStem(segment.name, t, &stems.back());
    }
  }
  const std::vector<std::string_view> names(stems.begin(), stems.end());
  motionFilePlan(directory, names.data(), static_cast<int>(names.size()), plan);
}

std::string optionNamed(const std::string& option) {
  return option;
}

std::string systemErrorText(int code) {
  return check_internal::systemReason(code);
}

bool hasWarnings(const CaptureReport& report) {
  for (const CaptureFinding& finding : report.findings)
    if (finding.level == FindingLevel::WARNING) return true;
  return false;
}

int checkCaptureScan(const WorkArea& area, const CaptureScan& scan, CaptureReport* report,
                     std::string* error, int threads, OptionSpelling spell) {
  const int failed =
      checkScannedCapture(area, scan.notes, area.cutAtNul, report, error, threads, nullptr, spell);
  if (failed == 0) addFormatFindings(scan.bvhFaults, report);
  return failed;
}

void addFormatFindings(const std::vector<BvhFault>& faults, CaptureReport* report) {
  if (faults.empty()) return;
  // The format's own faults first, in the order the reader found them.
  std::vector<CaptureFinding> findings;
  findings.reserve(faults.size() + report->findings.size());
  for (const BvhFault& fault : faults) {
    findings.push_back({fault.code,
                        fault.level == BVH_NOTE ? FindingLevel::NOTE : FindingLevel::WARNING,
                        fault.message, fault.line, fault.count});
  }
  findings.insert(findings.end(), report->findings.begin(), report->findings.end());
  report->findings = std::move(findings);
}

int checkScannedCapture(const WorkArea& area, const HtrScanNotes& notes, bool cutAtNul,
                        CaptureReport* report, std::string* error, int threads,
                        const std::vector<TakeLook>* looks, OptionSpelling spell) {
  *report = CaptureReport{};
  if (error) error->clear();
  if (spell == nullptr) spell = optionNamed;
  check_internal::ReportBuilder builder(area, notes, cutAtNul, report, threadsOf(threads), looks,
                                        spell);
  if (const int failed = builder.build(); failed != 0) {
    const HtrTake& take = builder.failedTake();
    if (error) {
      *error = check_internal::systemReason(failed) + " (reading the rows of segment " +
               check_internal::quoted(area.segments[static_cast<std::size_t>(take.segment)].name) +
               (take.take > 1 ? ", take " + std::to_string(take.take) : std::string()) + " again)";
    }
    *report = CaptureReport{};
    return failed;
  }
  addOutputFindings(area.frameCount, area.captureBytes, spell, report);
  return 0;
}

int checkLoadedCapture(WorkArea* area, bool cutAtNul, CaptureReport* report, int threads,
                       OptionSpelling spell) {
  (void)checkArea(area, cutAtNul, report, nullptr, threadsOf(threads), spell);
  return static_cast<int>(area->segments.size());
}

void checkCaptureText(const char* text, std::size_t size, CaptureReport* report, int threads) {
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text, text + size);
  (void)checkArea(area.get(), false, report, nullptr, threadsOf(threads));
}

}  // namespace pellmora

// TEMPORARY STAND-IN for the capture check, so that the host builds and its tests run
// until the real check (pellmora/convert/) lands. It reads only what the host's tests
// need: the header entries, the segment names, the sections' rows, and the findings
// not-htr, no-frame-count, too-many-frames, truncated and key-rate. Delete this file
// when the real check is in the library.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pellmora/convert/capture_check.h"

namespace pellmora {
namespace {

constexpr int STUB_MAX_FRAMES = 250000;

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::strchr(" \t\r\n\f\v", text[i]) != nullptr) ++i;
    if (i >= text.size()) break;
    if (text[i] == '#') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && std::strchr(" \t\r\n\f\v", text[i]) == nullptr) ++i;
    words.push_back(text.substr(start, i - start));
  }
  return words;
}

long long wholeOf(const std::string& word) {
  long long value = 0;
  (void)std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

double realOf(const std::string& word) {
  double value = 0;
  (void)std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

void addFinding(CaptureReport* report, const char* code, FindingLevel level,
                const std::string& message) {
  CaptureFinding finding;
  finding.code = code;
  finding.level = level;
  finding.message = message;
  report->findings.push_back(finding);
}

}  // namespace

bool hasWarnings(const CaptureReport& report) {
  return std::any_of(report.findings.begin(), report.findings.end(),
                     [](const CaptureFinding& f) { return f.level == FindingLevel::WARNING; });
}

int checkCaptureFile(const char* path, CaptureReport* report, std::string* error) {
  *report = CaptureReport{};
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    if (error != nullptr) *error = std::strerror(errno);
    return 0;
  }
  struct stat info {};
  if (::fstat(::fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    (void)std::fclose(file);
    if (error != nullptr) *error = std::strerror(EISDIR);
    return 0;
  }
  std::string text;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  const int readErrno = errno;
  (void)std::fclose(file);
  if (failed) {
    if (error != nullptr) *error = std::strerror(readErrno);
    return 0;
  }
  bool truncated = false;
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
    text.resize(nul);
    truncated = true;
  }

  const std::vector<std::string> words = wordsOf(text);
  std::vector<std::string> names;
  bool sawBase = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool hasValue = i + 1 < words.size();
    if (w == "NumFrames" && hasValue) {
      report->hasNumFrames = true;
      report->numFrames = static_cast<int>(std::clamp(wholeOf(words[i + 1]), 0LL, 2147483647LL));
    } else if (w == "DataFrameRate" && hasValue) {
      report->hasDataFrameRate = true;
      report->dataFrameRate = realOf(words[i + 1]);
    } else if (w == "EulerRotationOrder" && hasValue) {
      report->eulerRotationOrder = words[i + 1];
    } else if (w == "RotationUnits" && hasValue) {
      report->rotationUnits = words[i + 1];
    } else if (w == "CalibrationUnits" && hasValue) {
      report->calibrationUnits = words[i + 1];
    } else if (w == "ScaleFactor" && hasValue) {
      report->hasScaleFactor = true;
      report->scaleFactor = realOf(words[i + 1]);
    } else if (w == "[BasePosition]") {
      sawBase = true;
      std::size_t j = i + 1;
      while (j + 7 < words.size() && words[j][0] != '[') {
        names.push_back(words[j]);
        j += 8;
      }
      i = j - 1;
    }
  }
  bool firstRow = true;
  long long totalRows = 0;
  for (const std::string& name : names) {
    const std::string header = "[" + name + "]";
    const auto at = std::find(words.begin(), words.end(), header);
    if (at == words.end()) continue;
    CaptureSegmentReport segment;
    segment.name = name;
    segment.fileName = name;
    for (char& c : segment.fileName) {
      if (c == '/' || c == '\\' || c == ':') c = '_';
    }
    segment.fileName += ".mot";
    for (auto row = at + 1; words.end() - row >= 8 && (*row)[0] != '['; row += 8) {
      const int frame = static_cast<int>(std::clamp(wholeOf(*row), -1LL, 250000LL));
      if (firstRow) report->frameBase = frame == 0 ? 0 : 1;
      firstRow = false;
      segment.firstFrame = segment.rows == 0 ? frame : std::min(segment.firstFrame, frame);
      segment.lastFrame = segment.rows == 0 ? frame : std::max(segment.lastFrame, frame);
      ++segment.rows;
    }
    totalRows += segment.rows;
    report->segments.push_back(segment);
  }

  if (!sawBase || report->segments.empty()) {
    addFinding(report, "not-htr", FindingLevel::WARNING,
               "no [BasePosition] row or no segment section: not an HTR capture");
  }
  if ((!report->hasNumFrames || report->numFrames == 0) && totalRows > 0) {
    addFinding(report, "no-frame-count", FindingLevel::WARNING,
               "NumFrames is missing or 0: every motion file gets no keys");
  }
  if (report->numFrames > STUB_MAX_FRAMES) {
    addFinding(report, "too-many-frames", FindingLevel::WARNING,
               "NumFrames is above 250000: the conversion fails");
  }
  if (truncated) {
    addFinding(report, "truncated", FindingLevel::WARNING, "the text ends at a NUL byte");
  }
  if (report->hasDataFrameRate && report->dataFrameRate != 25.0) {
    addFinding(report, "key-rate", FindingLevel::NOTE,
               "DataFrameRate is not 25: keys are 1/25 s apart");
  }
  return 1;
}

}  // namespace pellmora

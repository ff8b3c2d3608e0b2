#include "pellmora/check/check_output.h"

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pellmora/convert/resample.h"
#include "pellmora/motion/motion_format.h"

namespace pellmora {

namespace {

// Each file once, with the capture frames of the take that writes it last (takes in plan
// order: every segment's take 1, then every take 2, ...).
std::map<std::string, int> outputFiles(int frameCount, const CaptureReport& report) {
  std::map<std::string, int> files;
  std::size_t takeCount = 1;
  for (const CaptureSegmentReport& segment : report.segments)
    takeCount = std::max(takeCount, segment.takes.size());
  for (std::size_t t = 0; t < takeCount; ++t) {
    for (const CaptureSegmentReport& segment : report.segments) {
      if (segment.takes.empty()) {
        if (t == 0) files[segment.fileName] = frameCount;
      } else if (t < segment.takes.size()) {
        files[segment.takes[t].fileName] = segment.takes[t].frameCount;
      }
    }
  }
  return files;
}

// Sets report->outputBytes, each file keyed as `keying` says, and replaces the
// "large-output" warning by the one the new size calls for.
void estimateOutput(int frameCount, std::size_t captureBytes, const OutputKeying& keying,
                    const std::map<std::string, int>& files, OptionSpelling spell,
                    CaptureReport* report) {
  report->outputBytes = 0;
  if (frameCount <= MAX_FRAME_NUMBER) {
    for (const auto& [name, frames] : files) {
      const int keys = keying.resampleRate > 0.0
                           ? resampledKeyCount(frames, keying.frameRate, keying.resampleRate)
                           : frames;
      report->outputBytes += estimatedMotionFileBytes(keys);
    }
  }
  std::vector<CaptureFinding>& findings = report->findings;
  const auto large = std::find_if(findings.begin(), findings.end(),
                                  [](const CaptureFinding& f) { return f.code == "large-output"; });
  const bool warned =
      report->outputBytes > LARGE_OUTPUT_BYTES &&
      report->outputBytes / LARGE_OUTPUT_RATIO > static_cast<long long>(captureBytes);
  if (!warned) {
    if (large != findings.end()) findings.erase(large);
    return;
  }
  CaptureFinding finding{"large-output", FindingLevel::WARNING,
                         "the conversion would write about " + std::to_string(report->outputBytes) +
                             " bytes in " + std::to_string(files.size()) +
                             " files from a capture of " + std::to_string(captureBytes) +
                             " bytes (" + std::to_string(frameCount) +
                             " frames): check the frame count and the segments, or limit it with " +
                             spell("max-output"),
                         0, static_cast<long long>(files.size())};
  if (large != findings.end()) {
    *large = std::move(finding);
  } else {
    findings.push_back(std::move(finding));
  }
}

}  // namespace

void estimateOutputKeyed(int frameCount, std::size_t captureBytes, const OutputKeying& keying,
                         OptionSpelling spell, CaptureReport* report) {
  estimateOutput(frameCount, captureBytes, keying, outputFiles(frameCount, *report),
                 spell ? spell : optionNamed, report);
}

void addOutputFindings(int frameCount, std::size_t captureBytes, OptionSpelling spell,
                       CaptureReport* report) {
  const std::map<std::string, int> files = outputFiles(frameCount, *report);
  estimateOutput(frameCount, captureBytes, OutputKeying{}, files, spell ? spell : optionNamed,
                 report);
  long long tooLong = 0;
  std::string first;
  for (const auto& [name, keys] : files) {
    if (name.size() <= static_cast<std::size_t>(NAME_MAX)) continue;
    if (tooLong++ == 0) first = name;
  }
  if (tooLong > 0) {
    report->findings.push_back(
        CaptureFinding{"name-too-long", FindingLevel::WARNING,
                       std::to_string(tooLong) +
                           (tooLong == 1 ? " motion file name is" : " motion file names are") +
                           " longer than the file system takes (" + std::to_string(NAME_MAX) +
                           " bytes), the first of " + std::to_string(first.size()) +
                           " bytes: its file cannot be written; shorten the segment name",
                       0, tooLong});
  }
}

}  // namespace pellmora

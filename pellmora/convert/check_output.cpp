#include "pellmora/convert/check_output.h"

#include <climits>
#include <set>
#include <string>

#include "pellmora/motion/motion_format.h"

namespace pellmora {

long long estimatedMotionFileBytes(int frameCount) {
  const long long keys = frameCount < 0 ? 0 : frameCount;
  return MOTION_FILE_FIXED_BYTES + MOTION_KEYED_CHANNEL_COUNT * keys * MOTION_KEY_LINE_BYTES;
}

void addOutputFindings(int frameCount, std::size_t captureBytes, CaptureReport* report) {
  std::set<std::string> files;
  for (const CaptureSegmentReport& segment : report->segments) files.insert(segment.fileName);
  const bool written = frameCount <= MAX_FRAME_NUMBER;
  report->outputBytes =
      written ? static_cast<long long>(files.size()) * estimatedMotionFileBytes(frameCount) : 0;
  if (report->outputBytes > LARGE_OUTPUT_BYTES &&
      report->outputBytes / LARGE_OUTPUT_RATIO > static_cast<long long>(captureBytes)) {
    report->findings.push_back(CaptureFinding{
        "large-output", FindingLevel::WARNING,
        "the conversion would write about " + std::to_string(report->outputBytes) + " bytes in " +
            std::to_string(files.size()) + " files from a capture of " +
            std::to_string(captureBytes) + " bytes (" + std::to_string(frameCount) +
            " frames each): check NumFrames and the segments, or limit it with --max-output",
        0, static_cast<long long>(files.size())});
  }
  long long tooLong = 0;
  std::string first;
  for (const std::string& name : files) {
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

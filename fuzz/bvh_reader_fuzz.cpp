// Fuzz target: the BVH reader over the input as text, as a file read a block
// at a time (its rows kept, and left in the file to be read again), and with
// its line ends spelt LF and CRLF. All must read alike; a refusal leaves no
// segment; every track has one row per stored frame, a rotation order of the
// table, and a name of a joint with channels.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "pellmora/bvh/bvh_reader.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/testing/scan_difference.h"

using namespace pellmora;
using namespace pellmora::fuzz;

namespace {

// The input with every line end (LF, CR, CRLF) written as `end`.
std::string withLineEnds(std::string_view text, std::string_view end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += end;
    } else {
      out += text[i];
    }
  }
  return out;
}

// What a read gave, as text to compare.
std::string summary(const WorkArea& area, const BvhCapture& capture) {
  std::string out = std::to_string(area.frameCount) + " " + std::to_string(capture.refused) + "\n";
  for (const BvhFault& fault : capture.faults)
    out += fault.code + " " + std::to_string(fault.line) + " " + std::to_string(fault.count) + "\n";
  for (const SegmentTrack& track : area.segments) {
    out += std::string(track.name) + " " + std::to_string(track.rotationOrder) + ":";
    for (const FrameRow& row : track.rows) {
      out += " " + std::to_string(row.frameIndex);
      for (const float v : row.values) out += " " + std::to_string(v);
    }
    out += "\n";
  }
  return out;
}

void checkRead(const WorkArea& area, const BvhCapture& capture) {
  if (capture.refused) {
    check(area.segments.empty() && area.frameCount == 0, "a refused capture with segments");
    check(!capture.faults.empty() && !capture.faults.front().message.empty(),
          "a refusal without a reason");
    return;
  }
  check(area.frameCount >= 0 && area.frameCount <= MAX_FRAME_NUMBER + 1,
        "a frame count out of range");
  check(area.segments.size() == capture.notes.tracks.size(), "tracks and their notes differ");
  std::size_t tracked = 0;
  for (const BvhJoint& joint : capture.joints) {
    check(joint.parent >= -1 && joint.parent < static_cast<int>(&joint - capture.joints.data()),
          "a parent after its child");
    if (joint.track < 0) continue;
    check(joint.track == static_cast<int>(tracked), "tracks out of joint order");
    const SegmentTrack& track = area.segments[tracked++];
    check(track.name == joint.name, "a track named other than its joint");
    check(track.rotationOrder >= 0 && track.rotationOrder < HTR_ROTATION_ORDER_COUNT,
          "a rotation order out of the table");
    check(track.rows.size() == area.segments[0].rows.size(), "tracks of different lengths");
    check(track.rows.size() == capture.notes.tracks[tracked - 1].rowLines.size(),
          "rows without their lines");
    for (std::size_t f = 0; f < track.rows.size(); ++f)
      check(track.rows[f].frameIndex == static_cast<std::int32_t>(f), "a row out of frame order");
  }
  check(tracked == area.segments.size(), "a track of no joint");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto area = std::make_unique<WorkArea>();
  BvhCapture capture;
  bvhReadText(text, area.get(), &capture);
  checkRead(*area, capture);
  const std::string read = summary(*area, capture);

  MemoryFile file;
  file.set(data, size);
  auto fromFile = std::make_unique<WorkArea>();
  BvhCapture fileCapture;
  check(bvhReadFile(file.path(), fromFile.get(), &fileCapture) == 1, "the file does not open");
  check(summary(*fromFile, fileCapture) == read, "the file reads other than the text");
  auto left = std::make_unique<WorkArea>();
  BvhCapture leftCapture;
  check(bvhReadFile(file.path(), left.get(), &leftCapture, 1) == 1, "the file does not open");
  check(testing::streamedDifference(*area, &capture.notes, *left, &leftCapture.notes).empty(),
        "rows left in the file read back other than the text's");
  check(leftCapture.faults.size() == capture.faults.size(), "rows left in the file: other faults");

  if (text.find('\0') == std::string_view::npos) {
    auto lf = std::make_unique<WorkArea>();
    auto crlf = std::make_unique<WorkArea>();
    BvhCapture lfCapture, crlfCapture;
    bvhReadText(withLineEnds(text, "\n"), lf.get(), &lfCapture);
    bvhReadText(withLineEnds(text, "\r\n"), crlf.get(), &crlfCapture);
    check(summary(*lf, lfCapture) == read, "LF line ends read otherwise");
    check(summary(*crlf, crlfCapture) == read, "CRLF line ends read otherwise");
  }
  return 0;
}

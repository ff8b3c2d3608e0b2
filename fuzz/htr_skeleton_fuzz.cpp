// Fuzz target: the skeleton reader over the input as a capture's text, with
// the header entries of its noted scan. A skeleton it accepts must be a tree:
// unique names, parents that exist, and an order that visits every segment
// once, each after its parent. A refusal must say why.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/htr/work_area.h"

using namespace pellmora;
using namespace pellmora::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  HtrScanNotes notes;
  htrScanNoted(area.get(), &notes);
  HtrSkeleton skeleton;
  std::string error;
  const int result = htrReadSkeleton(text, notes, &skeleton, &error);
  if (result != HTR_SKELETON_OK) {
    check(!error.empty(), "a refusal without a reason");
    return 0;
  }
  check(error.empty(), "an accepted skeleton with an error");
  const int count = static_cast<int>(skeleton.segments.size());
  check(count > 0, "an accepted skeleton without segments");
  std::set<std::string> names;
  for (const HtrSegment& segment : skeleton.segments) {
    check(names.insert(segment.name).second, "two segments of one name");
    check(segment.parent >= -1 && segment.parent < count, "a parent out of range");
    check(segment.inHierarchy || segment.hasBasePosition, "a segment from nowhere");
    check(htrSkeletonFind(&skeleton, segment.name) >= 0, "a segment that cannot be found");
  }
  check(static_cast<int>(skeleton.parentsFirst.size()) == count, "an order of the wrong length");
  std::vector<bool> placed(static_cast<std::size_t>(count), false);
  for (const int s : skeleton.parentsFirst) {
    check(s >= 0 && s < count && !placed[static_cast<std::size_t>(s)], "an order that repeats");
    const int parent = skeleton.segments[static_cast<std::size_t>(s)].parent;
    check(parent < 0 || placed[static_cast<std::size_t>(parent)], "a child before its parent");
    placed[static_cast<std::size_t>(s)] = true;
  }
  check(skeleton.scaleFactor > 0.0, "a scale factor that is not positive");
  check(skeleton.frameRate >= 0.0, "a negative frame rate");
  check(skeleton.gravityAxis >= 0 && skeleton.gravityAxis <= 2, "an up axis out of range");
  return 0;
}

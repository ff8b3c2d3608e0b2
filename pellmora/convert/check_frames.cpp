// The capture check's look at the frames each segment gives: the frames no
// row gives (frame-gap) and the heading, pitch or bank jumps between keys
// (angle-flips). Only frames that rows give are looked at (the others are
// the zero pose), so the cost follows the rows, not the frame count.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "pellmora/convert/internal/report_builder.h"
#include "pellmora/convert/pipeline.h"

namespace pellmora::check_internal {

// The frames each segment gives and how they convert, for frame-gap and
// angle-flips. Only frames that rows give are looked at (the others are
// the zero pose), so the cost follows the rows, not the frame count.
void ReportBuilder::analyseFrames() {
  if (writtenFrames() == 0) return;
  const HtrFrame zero{};
  MotionFrame zeroMotion;
  motionFramesFromCapture(&zero, 1, area_.rotationOrder, area_.rotationUnits, &zeroMotion);
  std::vector<std::uint32_t> order;
  std::vector<HtrGivenFrame> given;
  std::vector<MotionFrame> motion;
  // Each take on its own, with its own frame count, as the conversion writes it.
  for (const HtrTake& take : plan_.takes) {
    const int frames = take.frameCount;
    const auto u = static_cast<std::size_t>(take.segment);
    const FrameRow* rows = area_.segments[u].rows.data() + take.firstRow;
    htrGivenFrames(rows, take.rowCount, frames, &order, &given);
    const long long gaps = frames - static_cast<long long>(given.size());
    if (gaps > 0) {
      if (facts_.segmentsWithGaps++ == 0) {
        facts_.firstGapSegment = u;
        facts_.firstGapTake = take.take;
        int index = 0;
        while (index < static_cast<int>(given.size()) && given[index].index == index) ++index;
        facts_.firstGapFrame = index;
      }
      facts_.missingFrames += gaps;
    }
    motion.resize(given.size());
    for (std::size_t k = 0; k < given.size(); ++k)
      motionFramesFromCapture(&given[k].frame, 1, area_.rotationOrder, area_.rotationUnits,
                              &motion[k]);
    for (int c = 0; c < 3; ++c) {
      const int key = firstFlip(given, motion, frames, zeroMotion, c);
      if (key == 0) continue;
      if (facts_.flippingChannels++ == 0) {
        facts_.firstFlipSegment = u;
        facts_.firstFlipChannel = c;
        facts_.firstFlipKey = key;
      }
    }
  }
}

// The first key i (1 .. frames - 1) whose channel-c angle differs from key
// i - 1's by more than half a turn, or 0. Keys no row gives hold the zero
// pose, so only pairs that touch a given key can jump.
int ReportBuilder::firstFlip(const std::vector<HtrGivenFrame>& given,
                             const std::vector<MotionFrame>& motion, int frames,
                             const MotionFrame& zeroMotion, int c) {
  const auto jumps = [c](const MotionFrame& a, const MotionFrame& b) {
    return std::fabs(static_cast<double>(b.rotation[c]) - a.rotation[c]) > std::numbers::pi;
  };
  for (std::size_t k = 0; k < given.size(); ++k) {
    const int index = given[k].index;
    if (index >= 1) {
      const bool previousGiven = k > 0 && given[k - 1].index == index - 1;
      if (jumps(previousGiven ? motion[k - 1] : zeroMotion, motion[k])) return index;
    }
    const bool nextGiven = k + 1 < given.size() && given[k + 1].index == index + 1;
    if (index + 1 < frames && !nextGiven && jumps(motion[k], zeroMotion)) return index + 1;
  }
  return 0;
}

}  // namespace pellmora::check_internal

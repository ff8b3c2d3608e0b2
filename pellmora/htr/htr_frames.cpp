#include "pellmora/htr/htr_frames.h"

#include <algorithm>

namespace pellmora {

void htrReplayRows(const FrameRow* rows, std::size_t rowCount, int frameCount, HtrFrame* frames) {
  for (int i = 0; i < frameCount; ++i) frames[i] = HtrFrame{};
  for (std::size_t r = 0; r < rowCount; ++r) {
    const FrameRow& row = rows[r];
    if (row.frameIndex < 0 || row.frameIndex >= frameCount) continue;
    htrApplyRow(&row, &frames[row.frameIndex]);
  }
}

void htrSegmentFrames(const WorkArea* area, int section, int frameCount, HtrFrame* frames) {
  if (section < 0 || static_cast<std::size_t>(section) >= area->segments.size()) {
    htrReplayRows(nullptr, 0, frameCount, frames);
    return;
  }
  const std::vector<FrameRow>& rows = area->segments[static_cast<std::size_t>(section)].rows;
  htrReplayRows(rows.data(), rows.size(), frameCount, frames);
}

void htrGivenFrames(const FrameRow* rows, std::size_t rowCount, int frameCount,
                    std::vector<std::uint32_t>* order, std::vector<HtrGivenFrame>* given) {
  order->clear();
  given->clear();
  for (std::size_t r = 0; r < rowCount; ++r) {
    if (rows[r].frameIndex >= 0 && rows[r].frameIndex < frameCount)
      order->push_back(static_cast<std::uint32_t>(r));
  }
  const auto byFrame = [rows](std::uint32_t a, std::uint32_t b) {
    return rows[a].frameIndex < rows[b].frameIndex;
  };
  // Rows mostly come in frame order already; a stable sort keeps the file
  // order of the rows of one frame.
  if (!std::is_sorted(order->begin(), order->end(), byFrame))
    std::stable_sort(order->begin(), order->end(), byFrame);
  for (const std::uint32_t r : *order) {
    const FrameRow& row = rows[r];
    if (given->empty() || given->back().index != row.frameIndex)
      given->push_back(HtrGivenFrame{row.frameIndex, HtrFrame{}});
    htrApplyRow(&row, &given->back().frame);
  }
}

}  // namespace pellmora

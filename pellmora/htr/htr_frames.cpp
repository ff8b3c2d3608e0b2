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

int htrTakeCount(const WorkArea* area) {
  int count = area->segments.empty() ? 0 : 1;
  for (const SegmentTrack& track : area->segments) {
    const int takes = static_cast<int>(track.takeStarts.size()) + 1;
    if (takes > count) count = takes;
  }
  return count;
}

namespace {

// Rows [*first, *first + *count) of take `take` (1-based) of `track`; false
// when it has no such take.
bool takeRows(const SegmentTrack& track, int take, std::size_t* first, std::size_t* count) {
  const std::size_t starts = track.takeStarts.size();
  if (take < 1 || static_cast<std::size_t>(take) > starts + 1) return false;
  const auto k = static_cast<std::size_t>(take - 1);
  *first = k == 0 ? 0 : track.takeStarts[k - 1];
  const std::size_t end = k < starts ? track.takeStarts[k] : track.rows.size();
  *count = end - *first;
  return true;
}

}  // namespace

int htrTakeFrameCount(const WorkArea* area, int take) {
  const int takes = htrTakeCount(area);
  const int announced = area->frameCount < 0 ? 0 : area->frameCount;
  if (take < 1 || take > takes) return 0;
  if (takes == 1) return announced;
  int frames = 0;
  for (const SegmentTrack& track : area->segments) {
    std::size_t first = 0;
    std::size_t count = 0;
    if (!takeRows(track, take, &first, &count)) continue;
    for (std::size_t r = first; r < first + count; ++r) {
      if (track.rows[r].frameIndex >= frames) frames = track.rows[r].frameIndex + 1;
    }
  }
  return frames < announced ? frames : announced;
}

void htrTakes(const WorkArea* area, int sectionCount, int only, std::vector<HtrTake>* takes) {
  takes->clear();
  const int segments = sectionCount < static_cast<int>(area->segments.size())
                           ? sectionCount
                           : static_cast<int>(area->segments.size());
  const int count = htrTakeCount(area);
  for (int take = 1; take <= count; ++take) {
    if (only >= 1 && take != only) continue;
    const int frames = htrTakeFrameCount(area, take);
    for (int u = 0; u < segments; ++u) {
      HtrTake unit;
      if (!takeRows(area->segments[static_cast<std::size_t>(u)], take, &unit.firstRow,
                    &unit.rowCount))
        continue;
      unit.segment = u;
      unit.take = take;
      unit.frameCount = frames;
      takes->push_back(unit);
    }
  }
}

int htrFrameStates(const FrameRow* rows, std::size_t rowCount, int frameCount,
                   HtrFrameState* states) {
  for (int i = 0; i < frameCount; ++i) states[i] = HtrFrameState::NO_ROW;
  int missing = 0;
  for (std::size_t r = 0; r < rowCount; ++r) {
    const FrameRow& row = rows[r];
    if (row.frameIndex < 0 || row.frameIndex >= frameCount) continue;
    HtrFrameState& state = states[row.frameIndex];
    if (row.missing != 0) {
      if (state != HtrFrameState::MISSING) ++missing;
      state = HtrFrameState::MISSING;
    } else if (state == HtrFrameState::NO_ROW) {
      state = HtrFrameState::GOOD;
    }
  }
  return missing;
}

}  // namespace pellmora

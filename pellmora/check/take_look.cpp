#include "pellmora/check/take_look.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "pellmora/convert/pipeline.h"
#include "pellmora/parallel/parallel.h"

namespace pellmora {
namespace {

bool jumps(const MotionFrame& a, const MotionFrame& b, int c) {
  return std::fabs(static_cast<double>(b.rotation[c]) - a.rotation[c]) > std::numbers::pi;
}

// The first key i (1 .. frames - 1) whose channel-c angle differs from key i - 1's by
// more than half a turn, or 0, from the frames the rows give. Keys no row gives hold the
// zero pose, so only pairs that touch a given key can jump.
int firstFlip(const std::vector<HtrGivenFrame>& given, const std::vector<MotionFrame>& motion,
              int frames, const MotionFrame& zeroMotion, int c) {
  for (std::size_t k = 0; k < given.size(); ++k) {
    const int index = given[k].index;
    if (index >= 1) {
      const bool previousGiven = k > 0 && given[k - 1].index == index - 1;
      if (jumps(previousGiven ? motion[k - 1] : zeroMotion, motion[k], c)) return index;
    }
    const bool nextGiven = k + 1 < given.size() && given[k + 1].index == index + 1;
    if (index + 1 < frames && !nextGiven && jumps(motion[k], zeroMotion, c)) return index + 1;
  }
  return 0;
}

// The same from every key's motion frame: the keys no row gives are the zero pose
// there too, so the pairs of two of them never jump.
int firstFlipOfAll(const MotionFrame* frames, int count, int c) {
  for (int i = 1; i < count; ++i)
    if (jumps(frames[i - 1], frames[i], c)) return i;
  return 0;
}

// The line of the take's row `r` (none: `r` is past its rows), as its rows read with their
// lines would give it: that row alone read again, into `one`.
int lineOfRow(const WorkArea& area, const HtrScanNotes* notes, const HtrTake& take, std::size_t r,
              HtrRows* one, int* line) {
  if (r >= take.rowCount) return 0;
  if (const int error = htrReadRows(&area, notes, take.segment, take.firstRow + r, 1, one);
      error != 0)
    return error;
  *line = one->lines && one->count == 1 ? one->lines[0] : 0;
  return 0;
}

}  // namespace

int lookAtTake(const WorkArea& area, const HtrTake& take, const HtrRows& rows,
               const MotionFrame* frames, const HtrScanNotes* notes, TakeLookScratch* scratch,
               TakeLook* look) {
  *look = TakeLook{};
  const auto lowest = [](long long* count, int* first, int line) {
    if ((*count)++ == 0 || line < *first) *first = line;
  };
  // Without the rows' lines, the first row of each kind (lines rise with the rows) is noted
  // and its line read after.
  std::size_t firstBeyond = rows.count;
  std::size_t firstMarked = rows.count;
  const FrameRow* row = rows.rows;
  for (std::size_t r = 0; r < rows.count; ++r) {
    const int frame = row[r].frameIndex + area.frameBase;
    if (r == 0 || frame <= look->firstFrame) {
      look->firstFrame = frame;
      look->hasFirstRow = true;
      std::copy(row[r].values, row[r].values + ROW_VALUES, look->firstRow);
    }
    if (r == 0 || frame > look->lastFrame) look->lastFrame = frame;
    const int line = rows.lines ? rows.lines[r] : 0;
    if (row[r].frameIndex >= area.frameCount) {
      if (look->beyond == 0) firstBeyond = r;
      lowest(&look->beyond, &look->beyondLine, line);
    }
    if (row[r].missing != 0) {
      if (look->marked == 0) firstMarked = r;
      lowest(&look->marked, &look->markedLine, line);
    }
  }
  if (!rows.lines && notes) {
    if (const int error =
            lineOfRow(area, notes, take, firstBeyond, &scratch->lineRow, &look->beyondLine);
        error != 0)
      return error;
    if (const int error =
            lineOfRow(area, notes, take, firstMarked, &scratch->lineRow, &look->markedLine);
        error != 0)
      return error;
  }
  if (area.frameCount == 0 || area.frameCount > MAX_FRAME_NUMBER) return 0;
  // Each take on its own, with its own frame count, as the conversion writes it.
  const int count = take.frameCount;
  if (frames) {
    std::vector<char>& seen = scratch->seen;
    seen.assign(static_cast<std::size_t>(count), 0);
    long long given = 0;
    for (std::size_t r = 0; r < rows.count; ++r) {
      const int index = row[r].frameIndex;
      if (index < 0 || index >= count || seen[static_cast<std::size_t>(index)]) continue;
      seen[static_cast<std::size_t>(index)] = 1;
      ++given;
    }
    look->gaps = count - given;
    if (look->gaps > 0)
      look->firstGapFrame = static_cast<int>(std::find(seen.begin(), seen.end(), 0) - seen.begin());
    for (int c = 0; c < 3; ++c) look->flipKey[c] = firstFlipOfAll(frames, count, c);
    return 0;
  }
  htrGivenFrames(row, rows.count, count, &scratch->order, &scratch->given);
  const std::vector<HtrGivenFrame>& given = scratch->given;
  look->gaps = count - static_cast<long long>(given.size());
  if (look->gaps > 0) {
    int index = 0;
    while (index < static_cast<int>(given.size()) &&
           given[static_cast<std::size_t>(index)].index == index)
      ++index;
    look->firstGapFrame = index;
  }
  scratch->motion.resize(given.size());
  for (std::size_t k = 0; k < given.size(); ++k)
    motionFramesFromCapture(&given[k].frame, 1, htrTrackRotationOrder(area, take.segment),
                            area.rotationUnits, &scratch->motion[k]);
  const HtrFrame zero{};
  MotionFrame zeroMotion;
  motionFramesFromCapture(&zero, 1, area.rotationOrder, area.rotationUnits, &zeroMotion);
  for (int c = 0; c < 3; ++c)
    look->flipKey[c] = firstFlip(given, scratch->motion, count, zeroMotion, c);
  return 0;
}

void lookAtUnseenTakes(const WorkArea& area, const HtrScanNotes& notes,
                       const std::vector<HtrTake>& takes, int threads,
                       std::vector<TakeLook>* looks) {
  std::vector<int> unseen;
  for (std::size_t t = 0; t < takes.size(); ++t)
    if ((*looks)[t].error == -1) unseen.push_back(static_cast<int>(t));
  if (unseen.empty()) return;
  const int jobs = static_cast<int>(unseen.size());
  threads = std::max(1, std::min(threads, jobs));
  struct Worker {
    HtrRows rows;
    TakeLookScratch scratch;
  };
  std::vector<Worker> workers(static_cast<std::size_t>(threads));
  runParallel(jobs, threads, [&](int worker, int job) {
    Worker& w = workers[static_cast<std::size_t>(worker)];
    const auto t = static_cast<std::size_t>(unseen[static_cast<std::size_t>(job)]);
    TakeLook& look = (*looks)[t];
    int error = htrReadTakeRows(&area, nullptr, takes[t], &w.rows);
    if (error == 0) error = lookAtTake(area, takes[t], w.rows, nullptr, &notes, &w.scratch, &look);
    if (error != 0) {
      look = TakeLook{};
      look.error = error;
    }
  });
}

}  // namespace pellmora

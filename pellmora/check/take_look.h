#pragma once

// What the check needs of one take's rows and frames, taken wherever the rows are at
// hand: on the conversion's own worker, from the rows and motion frames it converts
// (runConversion, conversion_run.h), or by the check's own pass when nothing is written.
// Both give the same look, so the report does not depend on who took it.

#include <cstdint>
#include <vector>

#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"

namespace pellmora {

struct TakeLook {
  int error = 0;  // errno of a read of the take's rows that failed; the rest then unset
  // The lowest and highest frame number of its rows (0 without rows).
  int firstFrame = 0;
  int lastFrame = 0;
  // Rows beyond the frame count and rows with the missing-data marker, with the lowest
  // line of each (0 when none).
  long long beyond = 0;
  int beyondLine = 0;
  long long marked = 0;
  int markedLine = 0;
  // Frames no row gives and the first of them; per rotation channel the first key whose
  // angle jumps by more than half a turn from the key before (0: none). Left at 0 when
  // the capture's files get no keys.
  long long gaps = 0;
  int firstGapFrame = 0;
  int flipKey[3] = {0, 0, 0};
  // The translation and rotation of the row of its first frame (the later of rows that
  // repeat it), for telling rows that hold the whole pose; unset without rows.
  bool hasFirstRow = false;
  float firstRow[ROW_VALUES] = {};
};

// A worker's buffers, kept from take to take.
struct TakeLookScratch {
  std::vector<std::uint32_t> order;
  std::vector<HtrGivenFrame> given;
  std::vector<MotionFrame> motion;
  std::vector<char> seen;
  HtrRows lineRow;  // one row read again for its line
};

// Looks at `take` of `area` from its rows `rows`. `frames`, when not null, holds the take's
// motion frames as motionFramesFromCapture gives them from the rows replayed (convertTake,
// unfilled); else the frames the rows give are converted here. Rows read without their lines
// get them from `notes` (the noted scan's; null: line 0): only the first row beyond the frame
// count and the first marked one are read again for theirs, so no worker holds a line per row.
// Returns 0, or the errno of such a read that failed (the look is then not to be used).
// Throws std::bad_alloc when the scratch does not fit in memory.
int lookAtTake(const WorkArea& area, const HtrTake& take, const HtrRows& rows,
               const MotionFrame* frames, const HtrScanNotes* notes, TakeLookScratch* scratch,
               TakeLook* look);

// Reads and looks at every take of `takes` whose looks[t].error is -1 (the others are left
// as they are), on `threads` threads; a take whose rows cannot be read gets their errno.
// `notes` are the noted scan's. Throws std::bad_alloc as lookAtTake does.
void lookAtUnseenTakes(const WorkArea& area, const HtrScanNotes& notes,
                       const std::vector<HtrTake>& takes, int threads,
                       std::vector<TakeLook>* looks);

}  // namespace pellmora

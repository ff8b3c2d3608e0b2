#pragma once

// How a conversion is to be run beyond the capture itself: one record that
// the pipeline, the module, the host and the Python package pass along, so a
// new option is one field here rather than one more argument everywhere.

namespace pellmora {

struct ConversionOptions {
  // 0: every take of the capture; N from 1 up: only take N (htr_frames.h),
  // its files named as in a conversion of every take.
  int take = 0;
  // Fill each run of frames that hold the missing-data marker from the
  // nearest good frames (gap_fill.h); false writes them as the capture gives
  // them.
  bool fillGaps = false;
};

}  // namespace pellmora

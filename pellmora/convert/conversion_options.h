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

// The highest take number an option may ask for.
inline constexpr int MAX_TAKE = 1000000;

// Reads the module's options from the text of PELLMORA_TAKE and
// PELLMORA_FILL_GAPS (null when unset) into `options`, which keeps its
// fields for an unset or empty variable. PELLMORA_TAKE: a decimal take
// number from 1 to MAX_TAKE, or 0 for every take; PELLMORA_FILL_GAPS: "1"
// fills, "0" does not. Returns false, leaving `options` as it was, when
// either holds anything else.
[[nodiscard]] bool conversionOptionsFromText(const char* take, const char* fillGaps,
                                             ConversionOptions* options);

// The same from the process environment, as the module reads it at the
// start of every run.
[[nodiscard]] bool conversionOptionsFromEnvironment(ConversionOptions* options);

}  // namespace pellmora

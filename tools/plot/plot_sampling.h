#pragma once

#include <string>

#include "pellmora/envelope/envelope.h"
#include "tools/plot/plot_data.h"

namespace pellmora {

// Default points per key interval, and the most a channel gets by default: a panel is about
// a thousand pixels wide, so more points would not show.
inline constexpr int PLOT_SAMPLES_PER_KEY = 4;
inline constexpr int PLOT_DEFAULT_SAMPLE_LIMIT = 2001;

// Returns the default number of points for a channel of `keyCount` keys: four per key
// interval plus the last key (so that evenly spaced keys fall on points), at least 2, at most
// PLOT_DEFAULT_SAMPLE_LIMIT.
int defaultSampleCount(int keyCount);

// Fills the channels of `segment` from the nine envelopes of a motion file (in file order;
// a null entry draws nothing). Each channel is evaluated with evaluateEnvelope at `samples`
// evenly spaced times (0: defaultSampleCount of its key count) from its first to its last key
// time; a channel whose keys all lie at one time is evaluated across the time span of all
// nine channels instead, so that a constant channel shows as a line. Rotations are converted
// from radians to degrees. Leaves `segment->name` alone.
void samplePlotSegment(const Envelope* const* channels, int samples, PlotSegment* segment);

// Returns the segment name a motion file's path gives: its last component without ".mot".
std::string segmentNameFromPath(const char* path);

}  // namespace pellmora

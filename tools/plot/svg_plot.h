#pragma once

#include <string>

#include "tools/plot/plot_data.h"

namespace pellmora {

// Channels with at most this many keys get a marker at every key; channels with more get a
// small one at every key when their keys lie this many pixels apart on average, or more.
inline constexpr int PLOT_MARKER_KEY_LIMIT = 30;
inline constexpr double PLOT_DENSE_KEY_SPACING = 4.0;

// Draws the `segmentCount` records at `segments` as one self-contained SVG document. One segment
// gives three stacked panels (position, rotation, scale) under its name; several give one row of
// the three panels per segment, in the order given. Each panel carries its frame, grid, tick
// labels, legend and curves; the same segments always give the same bytes.
std::string renderPlotSvg(const PlotSegment* segments, int segmentCount);

}  // namespace pellmora

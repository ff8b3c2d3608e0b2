#pragma once

#include <string>
#include <vector>

#include "pellmora/motion/motion_reader.h"

namespace pellmora {

// Channels of a motion file, in file order: position X, Y, Z; heading, pitch, bank; scale X,
// Y, Z.
inline constexpr int PLOT_CHANNEL_COUNT = MOTION_CHANNEL_COUNT;

// One channel as drawn: the sampled curve and the keys, both in the unit its panel shows
// (degrees for the rotations, seconds for the times).
struct PlotSeries {
  std::vector<double> times;
  std::vector<double> values;
  std::vector<double> keyTimes;
  std::vector<double> keyValues;
};

// One segment's picture data: its name (the title) and its nine channels.
struct PlotSegment {
  std::string name;
  PlotSeries channels[PLOT_CHANNEL_COUNT];
};

}  // namespace pellmora

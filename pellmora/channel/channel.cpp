/*
 * Sorts host channels into kinds by exact name and converts between times and frame numbers. The
 * standard kinds compare against runs of three in CHANNEL_NAMES, so they depend on that array's
 * order. Frame results pass through truncateToInt32 after rounding in double, and the snap
 * functions chain a frame conversion with frameTime.
 */
#include "pellmora/channel/channel.h"

#include <cmath>
#include <cstring>

#include "pellmora/geom/narrow.h"

namespace pellmora {
namespace {

// Returns 1 when the channel's name equals one of `names`.
int channelNamedAs(const ChannelTable* table, HostChannel* channel, const char* const* names,
                   int count) {
  if (table == nullptr || table->channelName == nullptr) return 0;
  const char* name = table->channelName(channel);
  if (name == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(name, names[i]) == 0) return 1;
  }
  return 0;
}

}  // namespace

int isPositionChannel(const ChannelTable* table, HostChannel* channel) {
  return channelNamedAs(table, channel, CHANNEL_NAMES + 0, 3);
}

int isRotationChannel(const ChannelTable* table, HostChannel* channel) {
  return channelNamedAs(table, channel, CHANNEL_NAMES + 3, 3);
}

int isScaleChannel(const ChannelTable* table, HostChannel* channel) {
  return channelNamedAs(table, channel, CHANNEL_NAMES + 6, 3);
}

int isDissolveChannel(const ChannelTable* table, HostChannel* channel) {
  static const char* const DISSOLVE[] = {"Dissolve"};
  return channelNamedAs(table, channel, DISSOLVE, 1);
}

int frameAtOrAfter(double t, double rate) {
  return truncateToInt32(std::ceil(t * rate));
}

int nearestFrame(double t, double rate) {
  const double a = t * rate;
  const double c = std::ceil(a);
  // Compares the distances to the two neighbouring integers; `<=` sends ties down. For 2.5, c is 3
  // and both distances are 0.5, giving 2. For exactly 1, the distances are 1 and 0, giving 1.
  if (std::fabs(c - 1.0 - a) <= std::fabs(c - a)) return truncateToInt32(c - 1.0);
  return truncateToInt32(c);
}

int frameByStep(double t, double step) {
  return truncateToInt32(std::trunc(t / step));
}

double frameTime(int frame, double rate) {
  return static_cast<double>(frame) / rate;
}

double snapTimeUp(double t, double rate) {
  return frameTime(frameAtOrAfter(t, rate), rate);
}

double snapTimeNearest(double t, double rate) {
  return frameTime(nearestFrame(t, rate), rate);
}

}  // namespace pellmora

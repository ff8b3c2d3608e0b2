#pragma once

#include "pellmora/abi/host_tables.h"

namespace pellmora {

// The nine standard channels, in the channel order of a motion file.
inline constexpr int CHANNEL_NAME_COUNT = 9;
inline constexpr const char* CHANNEL_NAMES[CHANNEL_NAME_COUNT] = {
    "Position.X", "Position.Y", "Position.Z", "Rotation.H", "Rotation.P",
    "Rotation.B", "Scale.X",    "Scale.Y",    "Scale.Z"};

// Each returns 1 when the channel's host name is exactly one of the kind's
// names (case-sensitive), else 0; also 0 for a null table or a nameless channel.
int isPositionChannel(const ChannelTable* table, HostChannel* channel);
int isRotationChannel(const ChannelTable* table, HostChannel* channel);
int isScaleChannel(const ChannelTable* table, HostChannel* channel);
int isDissolveChannel(const ChannelTable* table, HostChannel* channel);

// Time and frame conversions; a rate is frames per unit of time and the product
// t * rate is formed in double. Frame results that are NaN give 0 and those
// beyond the int range saturate at its ends, so every input has a result.

// Returns ceil(t * rate).
int frameAtOrAfter(double t, double rate);
// Returns the integer nearest to t * rate; a half-way value gives the lower one.
int nearestFrame(double t, double rate);
// Returns t / step truncated toward zero.
int frameByStep(double t, double step);
// Returns frame / rate.
double frameTime(int frame, double rate);
// Returns the time of frameAtOrAfter(t, rate).
double snapTimeUp(double t, double rate);
// Returns the time of nearestFrame(t, rate).
double snapTimeNearest(double t, double rate);

}  // namespace pellmora

#pragma once

// The motion file's fixed words and numbers, shared by its writer, its
// reader and the tools that draw it:
//
//   QXMO / 3 / (empty) / NumChannel 9, then for channel c = 0..8:
//   "Channel c" and one envelope block.
//
// Channels 0-2 are the position, 3-5 heading, pitch and bank in radians,
// 6-8 the scale.

#include "pellmora/geom/narrow.h"

namespace pellmora {

inline constexpr const char* MOTION_MAGIC = "QXMO";
inline constexpr const char* MOTION_VERSION = "3";
inline constexpr const char* MOTION_CHANNEL_COUNT_WORD = "NumChannel";
inline constexpr const char* MOTION_CHANNEL_WORD = "Channel";

// Position X, Y, Z; heading, pitch, bank; scale X, Y, Z.
inline constexpr int MOTION_CHANNEL_COUNT = 9;
// Channels 0 to 5 carry one key per frame; 6 to 8 a single key of 1.
inline constexpr int MOTION_KEYED_CHANNEL_COUNT = 6;
inline constexpr int MOTION_HEADING_CHANNEL = 3;

// A motion file's bytes besides its keys (magic, channel headers, the scale channels'
// single keys), and the usual length of one key line of a keyed channel: the estimate
// is within a few tens of percent of the files written, as the digits of the values vary.
inline constexpr long long MOTION_FILE_FIXED_BYTES = 500;
inline constexpr long long MOTION_KEY_LINE_BYTES = 34;

// About how many bytes one motion file of `frameCount` keys takes.
inline constexpr long long estimatedMotionFileBytes(int frameCount) {
  const long long keys = frameCount < 0 ? 0 : frameCount;
  return MOTION_FILE_FIXED_BYTES + MOTION_KEYED_CHANNEL_COUNT * keys * MOTION_KEY_LINE_BYTES;
}

// The heading channel's key-count line has three spaces of indent, one more
// than an envelope block's other lines.
inline constexpr const char* MOTION_HEADING_COUNT_INDENT = "   ";

// The capture's translation times this is the position key value.
inline constexpr double POSITION_SCALE = 0.0001;
// Keys per second.
inline constexpr double KEY_RATE = 25.0;
// Half a unit of the last place "%f" writes of a channel value.
inline constexpr double MOTION_VALUE_HALF_PLACE = 0.5e-6;
// How far writing `value` as a channel value's text and reading it back as a
// float may move it.
inline double motionValueRounding(double value) {
  return MOTION_VALUE_HALF_PLACE + halfFloatUnit(value);
}

}  // namespace pellmora

#pragma once

#include "pellmora/envelope/envelope.h"

namespace pellmora {

// A motion file holds nine channels: position X, Y, Z; heading, pitch, bank (radians);
// scale X, Y, Z.
inline constexpr int MOTION_CHANNEL_COUNT = 9;

// The channels of one motion file, in file order. Each envelope belongs to the record and
// is released by freeMotionFile.
struct MotionFile {
  Envelope* channels[MOTION_CHANNEL_COUNT];
};

// Results of readMotionFile.
inline constexpr int MOTION_READ_OK = 0;
inline constexpr int MOTION_READ_CANNOT_OPEN = 1;        // the file cannot be opened
inline constexpr int MOTION_READ_NOT_MOTION = 2;         // the first lines are not "QXMO", "3", ""
inline constexpr int MOTION_READ_BAD_CHANNEL_COUNT = 3;  // no "NumChannel 9" line
inline constexpr int MOTION_READ_MISSING_CHANNEL = 4;    // a "Channel N" line missing or misplaced
inline constexpr int MOTION_READ_BAD_BLOCK = 5;          // a channel's envelope block is damaged
inline constexpr int MOTION_READ_NO_MEMORY = 6;          // an envelope could not be allocated

// Where a read stopped: the channel it was reading (-1 before the first) and the 1-based
// line it could not use (the line after the last one when the file ended early).
struct MotionReadFailure {
  int channel;
  int line;
};

// Reads the motion file at `path` into `motion`. Returns MOTION_READ_OK with all nine
// channels set; otherwise one of the other results, with every channel null and everything
// read so far released, and, when `failure` is not null, where the read stopped.
int readMotionFile(const char* path, MotionFile* motion, MotionReadFailure* failure);

// Releases every channel of `motion` and sets it to null; null channels are skipped.
void freeMotionFile(MotionFile* motion);

// Returns a short English description of a readMotionFile result.
const char* motionReadStatusText(int status);

}  // namespace pellmora

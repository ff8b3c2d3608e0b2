#pragma once

#include "pellmora/envelope/envelope.h"
#include "pellmora/motion/motion_format.h"

namespace pellmora {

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
inline constexpr int MOTION_READ_BAD_BLOCK = 5;          // a block damaged, cut short or unclosed

// Where a read stopped: the channel it was reading (-1 when none) and the 1-based line it
// could not use (one past the last line when the file ended early; for a damaged block its
// "{ Envelope" line; 0 when the file could not be opened).
struct MotionReadFailure {
  int channel;
  int line;
};

// Reads the motion file at `path` into `motion`: "QXMO", "3", an empty line, "NumChannel 9",
// then "Channel 0" to "Channel 8" in order, each followed by an envelope block and its closing
// "}" line. Whatever follows the last block is not read. Returns MOTION_READ_OK with all nine
// channels set (the caller releases them with freeMotionFile); otherwise one of the other
// results, with every channel null and everything read so far released. When `failure` is
// not null it receives where the read stopped. An envelope that cannot be allocated counts
// as a damaged block.
int readMotionFile(const char* path, MotionFile* motion, MotionReadFailure* failure);

// Releases every channel of `motion` and sets it to null; null channels are skipped.
void freeMotionFile(MotionFile* motion);

// Returns a short English description of a readMotionFile result.
const char* motionReadStatusText(int status);

}  // namespace pellmora

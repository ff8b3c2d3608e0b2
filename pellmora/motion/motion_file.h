#pragma once

// The motion file: nine keyed channels for one captured segment, one key per
// frame at 25 keys per second.
//
//   QXMO / 3 / (empty) / NumChannel 9, then for channel c = 0..8:
//   "Channel c", "{ Envelope", the key count, one "  Key value time 0 0 0 0 0 0 0"
//   line per key, "  Behaviors 1 1", "}".
//
// Channels 0-2 are the position (the capture's translation times 0.0001),
// 3-5 heading, pitch and bank in radians, 6-8 the scale, a single key of 1.
// Values print as "%f" does, times as "%g" does, never through the locale.
// The file's writing is the converter's (convert/pipeline.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "pellmora/motion/motion_format.h"

namespace pellmora {

// One frame as the motion file carries it: the translation as captured
// (scaled when printed) and the heading, pitch and bank key values in radians.
struct MotionFrame {
  float position[3];
  float rotation[3];
};

// Takes one line with its newline; returns 1 when the whole line was taken,
// 0 on failure.
using MotionLineSink = int (*)(void* context, const char* line, std::size_t length);

// Hands every line of the motion file of `frames` (frameCount entries, keys
// 0 to frameCount - 1) to `sink`, one call per line. Returns 1 when the sink
// took every line; stops and returns 0 at the first line it refused.
int formatMotionFile(const MotionFrame* frames, int frameCount, MotionLineSink sink, void* context);

// How a conversion with options keys its motion files: keys per second and
// the position key value per capture unit.
struct MotionKeying {
  double keyRate = KEY_RATE;
  double positionScale = POSITION_SCALE;
};

// Returns the time of key i at `keyRate` keys per second: i / keyRate in
// double, rounded to single precision.
double motionKeyTime(int i, double keyRate);

// As formatMotionFile, keyed by `keying`: key i at motionKeyTime(i, rate),
// positions times its scale. At KEY_RATE the times print as "%g" does; at any
// other rate as the shortest text that reads back to the same float, so keys
// stay distinct and exact where "%g"'s six digits would round them.
int formatMotionFileKeyed(const MotionFrame* frames, int frameCount, const MotionKeying* keying,
                          MotionLineSink sink, void* context);

// One key of a reduced channel: the frame whose value and time it carries, its
// shape (SHAPE_HERM or SHAPE_LINE) and, for SHAPE_HERM, its incoming and outgoing
// tangent parameters (param 0 and 1) as written.
struct MotionKey {
  int frame = 0;
  int shape = 0;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
};

// The keys of one keyed channel, in frame order.
struct MotionChannelKeys {
  const MotionKey* keys = nullptr;
  int count = 0;
};

// As formatMotionFileKeyed, but channel c (0 to 5) carries only the keys of
// channels[c]: each key line holds its frame's value and time, its shape, and
// for SHAPE_HERM the tangents where the envelope reader takes param 0 and 1
// (the seventh and eighth numbers, "value time 1 0 0 0 in out 0"); SHAPE_LINE
// keys have "value time 3 0 0 0 0 0 0". Tangents print as the shortest text of
// their float.
int formatMotionFileReduced(const MotionFrame* frames, int frameCount, const MotionKeying* keying,
                            const MotionChannelKeys* channels, MotionLineSink sink, void* context);

// What the reader takes from the texts formatMotionFileKeyed writes: a key's
// value (channel units, as "%f"), key i's time at `keyRate`, a tangent.
float motionValueAsRead(double value);
float motionKeyTimeAsRead(int i, double keyRate);
float motionTangentAsRead(float tangent);

// Builds the file name: `directory` as given, the segment name with '/', '\'
// and ':' replaced by '_' (so a name never picks the directory), then ".mot".
void motionFileName(const char* directory, std::string_view segmentName, std::string* path);

}  // namespace pellmora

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

#include <cstddef>
#include <string>
#include <string_view>

#include "pellmora/htr/work_area.h"
#include "pellmora/rotation/euler.h"

namespace pellmora {

inline constexpr double POSITION_SCALE = 0.0001;
inline constexpr double KEY_RATE = 25.0;
// Order of the heading, pitch and bank the host expects.
inline constexpr EulerOrder MOTION_ROTATION_ORDER = EULER_YXZ_ROTATING;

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

// Turns frames[0 .. frameCount - 1] of a capture into motion frames: the
// translation as it is; the rotation, an Euler record in the capture's
// `rotationOrder` and `rotationUnits` (htr_rotation.h), to a quaternion and
// back to angles in order 17, gives the heading (negated), pitch and bank
// (negated).
void motionFramesFromCapture(const HtrFrame* captured, int frameCount, int rotationOrder,
                             int rotationUnits, MotionFrame* frames);

// Builds the file name: `directory` as given, the segment name with '/', '\'
// and ':' replaced by '_' (so a name never picks the directory), then ".mot".
void motionFileName(const char* directory, std::string_view segmentName, std::string* path);

// Writes the motion file of `frames` to `path` as an OutputFile
// (convert/output_file.h): it takes the name only when complete. On failure
// an earlier file at `path` stays as it was, no temporary is left, and the
// result is 0; 1 on success.
int writeMotionFile(const char* path, const MotionFrame* frames, int frameCount);

// Writes one motion file per matched section u = 0 .. sectionCount - 1,
// named after area->directory and the section's segment name; of sections
// that give the same name, the last one's file is written. The sections are
// spread over conversionThreadCount() threads (convert/parallel.h), all
// joined before the return; with one thread they are written in order. A
// file that fails does not stop the others. Returns 1 when every file was
// written, 0 otherwise (also, with nothing written, when the frame count
// exceeds MAX_FRAME_NUMBER). Throws std::bad_alloc, on the calling thread,
// when a frame table does not fit.
int writeMotionFiles(const WorkArea* area, int sectionCount);

}  // namespace pellmora

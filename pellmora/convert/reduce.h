#pragma once

// Key reduction: the fewest keys per channel whose envelope, as the motion
// file is read back and evaluated (evaluateEnvelope), keeps every joint within
// a tolerance of the capture at every key the conversion would otherwise write.
//
// A channel's keys. Walking from the first key, each interval is stretched to
// the farthest key it can reach: a straight line (SHAPE_LINE) when the keys in
// between lie within the channel's tolerance of it, else a cubic Hermite
// (SHAPE_HERM) whose tangents are the least-squares fit of the keys in between
// (only the incoming one when the interval starts at a line key, whose outgoing
// tangent the evaluation derives from its neighbours). The keys are then read
// back as their text gives them (values "%f", times, tangents) and evaluated
// key by key; an interval that misses a key by more than the tolerance (plus
// half a unit of the value's last written place and float) takes its worst key,
// and the channel is fitted again, until none misses.
//
// The tolerance of each channel comes from the skeleton's lever arms: a take's
// joint moves by at most the sum, over itself and its ancestors with files, of
// each one's position error plus its angle error times its lever (the largest
// distance from its joint to a joint below it in any frame). Each segment gets
// an equal share of the joint tolerance, split between its position (error
// spread over three axes) and its three angles, and at most an equal share of
// the orientation tolerance. The joint check then poses the skeleton from the
// evaluated channels at every key and compares every joint's position and world
// rotation with the capture's; where a joint is off by more than the tolerance,
// the segment of its chain that moves it the most takes a key there in its
// channels that differ most, and the check runs again.

#include <vector>

#include "pellmora/htr/htr_frames.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/pose/pose.h"

namespace pellmora {

// One channel reduced: its keys, and the value its read-back envelope gives at
// each of the channel's key times (one per frame).
struct ReducedChannel {
  std::vector<MotionKey> keys;
  std::vector<float> evaluated;
};

// Reduces one channel of `count` keys: `values` as formatMotionFileKeyed would
// write them (before "%f"), `times` the key times as read back
// (motionKeyTimeAsRead); every evaluated value within `tolerance` of its value
// plus the text's rounding. `forced`, when not null, marks keys (count entries)
// that must stay. The first and the last key always stay.
void reduceChannel(const double* values, const float* times, int count, double tolerance,
                   const char* forced, ReducedChannel* out);

// One motion file of a take for the joint check: its segment in the rig, its
// keys' values (the motion frames) and the capture's frames they came from.
struct ReduceFile {
  int segment = 0;
  int frameCount = 0;
  int rotationOrder = 0;
  const MotionFrame* frames = nullptr;
  const HtrFrame* captured = nullptr;
};

// The joint tolerance and what the check needs to pose both sides.
struct ReduceSetting {
  double toleranceUnits = 0.0;    // joint distance, in the capture's length units
  double toleranceRadians = 0.0;  // world rotation
  double positionScale = POSITION_SCALE;
  int rotationUnits = 0;
  int threads = 1;
  const SkeletonRig* rig = nullptr;          // the capture side
  const SkeletonRig* motionRig = nullptr;    // the motion side (no base where the motion has it)
  const SegmentFrame* motionRest = nullptr;  // per rig segment: the motion side without a file
  SegmentFrame zeroFrame{};                  // the capture side without a file
  double keyRate = 25.0;                     // the keys' rate, for their times
};

// Reduces the six keyed channels of each of `fileCount` files of one take so
// that the skeleton posed from them keeps every joint within the setting's
// tolerances of the capture's at every key; `out` receives fileCount * 6
// channels (file-major).
void reduceTake(const ReduceSetting& setting, const ReduceFile* files, int fileCount,
                std::vector<ReducedChannel>* out);

}  // namespace pellmora

#pragma once

// Joint positions of a capture's skeleton, frame by frame.
//
// A segment's transform relative to its parent is its base position followed
// by the frame's values: T(base translation) * R(base rotation) *
// T(frame translation) * R(frame rotation), for column vectors. So a frame's
// translation is measured along the axes the base rotation has turned, and a
// frame of zeros leaves the segment at its base position. A segment's world
// transform is its parent's times that; its joint is where the transform puts
// the origin. Rotations come from the library's Euler conversion; the chain is
// composed in double precision.

#include <string_view>
#include <vector>

#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/rotation/euler.h"

namespace pellmora {

// A rigid transform p' = r * p + t.
struct Pose {
  double r[3][3];
  double t[3];
};

// The identity.
Pose poseIdentity();

// Returns the transform of rotation `m` (its upper-left 3x3) followed by
// nothing else, moved by `t`: p' = m * p + t.
Pose poseFromMatrix(const HMatrix* m, const double t[3]);

// Returns a * b: first b, then a.
Pose poseCompose(const Pose* a, const Pose* b);

// One segment's values for one frame, relative to its base position:
// translation in the capture's file units and the rotation as a matrix.
struct SegmentLocal {
  float translation[3];
  HMatrix rotation;
};

// A skeleton ready for posing: each segment's base transform (translation
// already in metres), its parent and the order to visit segments in.
struct PoseRig {
  std::vector<Pose> base;
  std::vector<int> parent;
  std::vector<int> parentsFirst;
  // Metres per file unit: the capture's ScaleFactor times its unit's length.
  double metresPerUnit = 0.001;
};

// Returns the length in metres of one calibration unit named `units` ("mm",
// "cm", "dm", "m", "km", "in", "ft", "yd", any case), or 0 for a name it
// does not know.
double metresPerCalibrationUnit(std::string_view units);

// Builds the rig of `skeleton`: base rotations are Euler angles in the
// capture's `rotationOrder` and `rotationUnits` (htr_rotation.h), base
// translations are scaled by `metresPerUnit`.
void poseRigFromSkeleton(const HtrSkeleton* skeleton, int rotationOrder, int rotationUnits,
                         double metresPerUnit, PoseRig* rig);

// Returns the frame rotation of a capture's angles as the library converts
// them: the Euler record of captureEulerAngles (motion_rotation.h), as a matrix.
HMatrix captureRotationMatrix(const float rotation[3], int rotationOrder, int rotationUnits);

// Returns the rotation that a motion file's heading, pitch and bank (radians,
// as its channels 3, 4, 5 hold them) stand for: the record of
// motionHpbToEuler (motion_rotation.h), as a matrix.
HMatrix motionRotationMatrix(float heading, float pitch, float bank);

// Writes the joint position, in metres, of every segment for one frame:
// `locals` holds one entry per segment, `positions` receives three doubles per
// segment, in segment order.
void poseJoints(const PoseRig* rig, const SegmentLocal* locals, double* positions);

}  // namespace pellmora

#pragma once

// A capture's skeleton posed frame by frame: each segment's local and world
// transform from the hierarchy, the base pose of [BasePosition] and one
// frame's row.
//
// The composition. For column vectors, a segment's transform relative to its
// parent at one frame is
//
//   local = T(base translation + frame translation) * R(base rotation) * R(frame rotation)
//
// (POSE_SUMMED_TRANSLATION, the default): the frame's translation is added to
// the base translation in the parent's axes, not turned by the base rotation,
// and the frame's rotation is applied before the base rotation. A segment's
// world transform is its parent's world transform times its local one (a root's
// is its local one); its joint is where the world transform puts the origin.
// This is the composition of the format's best-known write-up and of two of
// the three public readers known (the third turns the frame's translation by
// the base rotation); on the vendor library's walk and idle clip it is the one
// under which the lowest joint stays on one floor (docs/library.md, "The
// composition", has the measurements).
//
// POSE_BASE_THEN_FRAME composes T(base t) * R(base r) * T(frame t) * R(frame r)
// instead (the frame's translation turned by the base rotation), as the viewer
// used to; it is kept to compare the two. The two agree wherever the base
// rotation is the identity or the frame translation is zero.
//
// Rows that hold the whole pose (POSE_ROWS_WHOLE). Some exporters write each
// row as the segment's whole local transform, not as a change from the base
// pose; composed as above, every offset would count twice. Read so, a
// segment's local transform is T(frame translation) * R(frame rotation), and
// the parts its rows do not give (a BVH joint without position channels; a
// segment without rows) are the base pose's. Every caller that poses (the
// with-base conversion, the proof, the viewer, Python) goes through
// poseLocalTransform, so the reading is decided here once.
//
// Rotations come from the library's Euler conversion in single precision; the
// composition is done in double precision, sums left to right.

#include <vector>

#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/rotation/euler.h"

namespace pellmora {

// A rigid transform p' = r * p + t (column vectors).
struct RigidTransform {
  double r[3][3];
  double t[3];
};

// Returns the identity.
RigidTransform rigidTransformIdentity();

// Returns the transform p' = m * p + t of the upper-left 3x3 of `m` and `t`.
RigidTransform rigidTransformFromMatrix(const HMatrix* m, const double t[3]);

// Returns a * b: first b, then a.
RigidTransform rigidTransformCompose(const RigidTransform* a, const RigidTransform* b);

// The distance between two points.
double distanceBetween(const double a[3], const double b[3]);

// The angle between two transforms' rotations, in radians: from the Frobenius
// norm of their difference, 2 sqrt(2) sin(angle / 2), which keeps small angles
// exact where the trace's arc cosine would not.
double angleBetween(const RigidTransform& a, const RigidTransform& b);

// The two compositions of a segment's local transform (see above).
inline constexpr int POSE_SUMMED_TRANSLATION = 0;
inline constexpr int POSE_BASE_THEN_FRAME = 1;

// How a segment's rows stand to its base pose (the rows option).
inline constexpr int POSE_ROWS_RELATIVE = 0;  // a change from the base pose, composed with it
inline constexpr int POSE_ROWS_WHOLE = 1;     // the segment's whole local transform

// The parts of a segment's local transform its rows give, as bits: the
// translation along X, Y and Z (POSE_ROW_TRANSLATION_X << axis), and the
// rotation.
inline constexpr unsigned char POSE_ROW_NONE = 0;
inline constexpr unsigned char POSE_ROW_TRANSLATION_X = 1;
inline constexpr unsigned char POSE_ROW_TRANSLATION = 7;
inline constexpr unsigned char POSE_ROW_ROTATION = 8;
inline constexpr unsigned char POSE_ROW_ALL = 15;

// One segment's values at one frame, relative to its base pose: the
// translation in the capture's file units and the rotation as a matrix.
struct SegmentFrame {
  float translation[3];
  HMatrix rotation;
};

// A skeleton ready for posing.
struct SkeletonRig {
  // Each segment's base pose: R(base rotation), the base translation times
  // lengthScale.
  std::vector<RigidTransform> base;
  // The parent's index, -1 for a root.
  std::vector<int> parent;
  // The segment indexes with every parent before its children.
  std::vector<int> parentsFirst;
  // Every translation (base and frame) is multiplied by this: 1 keeps the
  // file's units; metres per file unit give metres.
  double lengthScale = 1.0;
  // POSE_SUMMED_TRANSLATION or POSE_BASE_THEN_FRAME; other values act as the
  // first.
  int convention = POSE_SUMMED_TRANSLATION;
  // With `turned`, each root's transform is `turn` times its composed one: the
  // whole capture turned (say from Z up to Y up), every other segment as it is.
  bool turned = false;
  RigidTransform turn{};
  // POSE_ROWS_RELATIVE or POSE_ROWS_WHOLE; other values act as the first.
  int rows = POSE_ROWS_RELATIVE;
  // With POSE_ROWS_WHOLE: the parts each segment's rows give (POSE_ROW_*), the
  // rest taken from its base pose. Empty: every part of every segment.
  std::vector<unsigned char> rowParts;
};

// Returns the rotation of a capture's angles X, Y, Z (as the file gives them)
// in `rotationOrder` (an index of HTR_ROTATION_ORDERS) and `rotationUnits`
// (ROTATION_DEGREES or ROTATION_RADIANS): captureEulerAngles (motion_rotation.h) as a matrix.
HMatrix poseCaptureRotation(const float rotation[3], int rotationOrder, int rotationUnits);

// Returns the rotation a motion file's heading, pitch and bank `hpb` (radians,
// its channels 3, 4, 5) stand for: motionHpbToEuler (motion_rotation.h) as a
// matrix, the capture's own rotation again.
HMatrix poseMotionRotation(const float hpb[3]);

// Fills `out` with the translation of `frame` and the matrix of its rotation.
void poseSegmentFrame(const HtrFrame* frame, int rotationOrder, int rotationUnits,
                      SegmentFrame* out);

// Builds the rig of `skeleton` (segments in its order): base rotations in the
// capture's `rotationOrder` and `rotationUnits`, base translations times
// `lengthScale`, the default convention, rows relative.
void skeletonRigFromHtr(const HtrSkeleton* skeleton, int rotationOrder, int rotationUnits,
                        double lengthScale, SkeletonRig* rig);

// Sets how `rig` (of `skeleton`) reads the rows of the capture `area`:
// `rows` (POSE_ROWS_RELATIVE or POSE_ROWS_WHOLE) and, per segment, the parts
// its rows give: the rotation and the translation axes its track holds
// (SegmentTrack::translationAxes) for the segments of the first `sections`
// tracks, nothing for the skeleton's other segments.
void skeletonRigReadRows(const WorkArea* area, int sections, const HtrSkeleton* skeleton, int rows,
                         SkeletonRig* rig);

// The parts of segment `segment`'s local transform its rows give in `rig`'s
// reading: POSE_ROW_ALL when the rows are relative (every part composed),
// else its POSE_ROW_* bits.
unsigned char poseRowParts(const SkeletonRig* rig, int segment);

// Returns segment `segment`'s transform relative to its parent for the frame
// values `frame`, in the rig's convention and reading of the rows (a root's turned
// when the rig turns).
RigidTransform poseLocalTransform(const SkeletonRig* rig, int segment, const SegmentFrame* frame);

// Returns the frame values, as a transform (the translation in file units, before
// lengthScale), whose composition with segment `segment`'s base pose in the rig's
// convention and reading of the rows, unturned, is `local`: what a row would have to
// hold for the segment to stand at `local` (under POSE_ROWS_WHOLE, `local` itself).
RigidTransform poseFrameOfLocal(const SkeletonRig* rig, int segment, const RigidTransform* local);

// Writes every segment's world transform for one frame: `frames` holds one
// entry per segment of the rig, `world` receives one per segment, in segment
// order.
void poseWorldTransforms(const SkeletonRig* rig, const SegmentFrame* frames, RigidTransform* world);

// Writes every segment's joint position for one frame, three doubles per
// segment in segment order, in the file's units times lengthScale. `world` is
// scratch of one transform per segment (its contents afterwards are the world
// transforms).
void poseJointPositions(const SkeletonRig* rig, const SegmentFrame* frames, RigidTransform* world,
                        double* positions);

}  // namespace pellmora

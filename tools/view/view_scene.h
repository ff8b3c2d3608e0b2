#pragma once

// Everything the viewer page shows: the capture's skeleton posed frame by
// frame and, when motion files are given, the skeleton those files drive,
// with the largest joint distance between the two per frame.

#include <string>
#include <vector>

#include "pellmora/convert/conversion_options.h"
#include "pellmora/proof/verify.h"

namespace pellmora {

// The most joint positions (frames times segments) one skeleton may carry;
// beyond it the page would not open in a browser in reasonable time.
inline constexpr long long VIEW_MAX_JOINT_FRAMES = 4000000;

// The composition the scene poses by (pose.h, POSE_SUMMED_TRANSLATION).
inline constexpr const char* VIEW_COMPOSITION =
    "T(base translation + frame translation) * R(base rotation) * R(frame rotation)";
// The same with the rows read as each segment's whole local transform (POSE_ROWS_WHOLE).
inline constexpr const char* VIEW_WHOLE_ROWS =
    "T(frame translation) * R(frame rotation), each row the segment's whole local transform";

// The proof of the conversion the page shows (verify.h: the same figures as
// pellmora-host --verify), for a scene with motion files.
struct ViewProof : VerifyResult {
  std::string faultText;  // where a failure starts (verifyFaultText)
  bool ran = false;
};

struct ViewScene {
  // The capture's file name; with several takes, the take shown too.
  std::string title;
  // The take shown (from 1) and how many the capture holds.
  int take = 1;
  int takeCount = 1;
  std::vector<std::string> names;
  // Parent of each segment, -1 for a root.
  std::vector<int> parents;
  int frameCount = 0;
  // Frame number of frame 0 as the capture counts (0 or 1).
  int firstFrame = 1;
  // The capture's DataFrameRate; 0 when it gives none.
  double frameRate = 0.0;
  // Up axis: 0 X, 1 Y, 2 Z (GlobalAxisofGravity).
  int upAxis = 1;
  std::string units;
  // Joint positions in metres, frame after frame, segment after segment,
  // x y z each: frameCount * names.size() * 3 floats.
  std::vector<float> capture;
  // The same for the motion files' skeleton; empty without motion files.
  std::vector<float> motion;
  // Per frame: the largest distance in metres between a joint of the capture
  // and the same joint of the motion files, and that joint's index.
  std::vector<float> distance;
  std::vector<float> distanceJoint;
  // Segments without a usable motion file, each with the reason.
  std::vector<std::string> missing;
  // Findings that did not stop the page.
  std::vector<std::string> warnings;
  // The capture check's warnings and notes, "CODE: message" each; a warning
  // that `findings` or `warnings` already gives is left out.
  std::vector<std::string> checkWarnings;
  std::vector<std::string> notes;
  // What explains the picture, drawn on it: the takes, segments outside the
  // hierarchy or without rows or motion files, missing data, a truncated
  // capture, a failed proof. Each once; `warnings` and `missing` hold the rest.
  std::vector<std::string> findings;
  // Per frame and segment, the end of the segment's bone (x y z, metres):
  // for an end segment BoneLengthAxis times its bone length from its joint,
  // turned with it; for the others the joint itself. endSegment: 1 for each
  // segment without children, else 0.
  std::vector<float> ends;
  std::vector<int> endSegment;
  // The same bone ends for the motion files' skeleton; empty without them.
  std::vector<float> motionEnds;
  // The composition the joints are posed by.
  std::string composition = VIEW_COMPOSITION;
  ViewProof proof;
};

// Reads the capture at `capturePath` and poses its skeleton for every frame
// of take `take`; with a non-empty `motionDir`, also reads the motion file of
// each segment there (of that take: "NAME.takeN.mot" from take 2 on) and
// poses the skeleton they drive. `take` 0 shows take 1, or with `motionDir`
// the first take it holds files of when it holds none of take 1 (the folder
// of a conversion of one take). A capture too large for a page is refused
// after the scan, before its rows are read. Returns 1 on success; 0 with
// `error` set when the capture cannot be read, its skeleton is broken, it has
// no frames or too many, it has no take `take`, or `motionDir` holds a
// motion file for none of its segments. `written` (nullptr: the defaults) holds
// the options the files were written with: its rows (POSE_ROWS_RELATIVE or
// POSE_ROWS_WHOLE, pose.h) say how the rows pose, the capture's, the motion
// files' and the proof's alike; with resampleRate > 0 the files are of a
// conversion resampled to that many keys per second (--resample): each channel
// is evaluated at the time each frame stands for, as the proof does; with
// reduce, the proof allows the reduction's tolerance. The proof is of that
// conversion; `written`'s take is not read. Throws std::bad_alloc when memory
// runs out.
int viewBuildScene(const std::string& capturePath, const std::string& motionDir, ViewScene* scene,
                   std::string* error, int take = 0, const ConversionOptions* written = nullptr);

}  // namespace pellmora

#pragma once

// The proof of a conversion: the motion files read back and evaluated at the
// time each capture frame stands for, each segment's joint rebuilt per frame
// through the pose composition (pose.h) and compared with the capture's own
// composition of the same frame.
//
// The capture side poses the skeleton from its base pose and each frame's row,
// turned, under up y on a Z-up capture, by UP_Z_TO_Y outside each root's whole
// transform as the conversion turns it.
// The motion side poses the same skeleton from the evaluated channels: the
// position divided by the conversion's position scale, the rotation from
// heading, pitch and bank (motionHpbToEuler), composed with the base pose, or,
// for a conversion with the base pose inside the motion, composed alone.
// Segments without a motion file keep their base pose on both sides. So the
// proof accounts for the key rate, units, unwrapping, base pose and turn the
// conversion used; it reads the files with the library's own reader and
// inverse sign rule, so it proves the files against the library's
// conventions, not the conventions themselves.
//
// The bound. A motion file keeps six decimals, read back into single
// precision: each position channel may differ from the exact value by half a
// unit of its last written place plus half a unit of the float it is read
// into, and each angle likewise. For every joint and frame the bound is the
// largest distance these can cause: the position half units of the joint and
// of every ancestor with a motion file, plus each such ancestor's three angle
// half units times its lever arm (the distance from its joint to this one).
// A joint passes when its distance is at most its bound plus the tolerance.
//
// A resampled conversion is proved at its keys: each key's time, i / rate,
// against the capture taken at that time as the resampling takes it
// (resample.h), to the same bound; that proves the files hold what the
// resampling made. Between keys the host's curve is not the capture's motion
// (the rate drops what moves faster than its keys), so the files are also
// evaluated at every capture frame and the largest joint distance there is
// measured and reported as the resampling's deviation, not judged. Frames
// after the last key are evaluated as the host evaluates them, the files'
// constant end behaviour holding the last key, and are counted. Without
// resampling the keys are the capture frames and the two are one comparison.
//
// Local first, then world: each segment's own transform from its file is
// compared with the capture's, frame by frame; a world failure names, among
// the failing joint and its ancestors, the file whose local error moves that
// joint the most at that frame, with the channel and key that differ most.

#include <cstddef>
#include <string>
#include <vector>

#include "pellmora/convert/conversion_options.h"
#include "pellmora/envelope/envelope.h"
#include "pellmora/htr/htr_load.h"

namespace pellmora {

struct ConversionResult;

// Distance accepted beyond each joint's bound by default, in millimetres.
inline constexpr double VERIFY_DEFAULT_TOLERANCE_MM = 0.0;

// A proof is far off when most joints are this many times past their bound:
// the files may have been made with other options.
inline constexpr double VERIFY_FAR_OFF_RATIO = 100.0;

// Where a failing proof's error starts: one key of one motion file.
struct VerifyFault {
  std::string segment;  // empty: no fault found
  int take = 1;
  std::string file;  // the motion file's path
  int channel = 0;   // 0-2 position X, Y, Z; 3-5 heading, pitch, bank
  int key = 0;       // 0-based key of that channel
  int frame = 0;     // the capture's frame number the key stands for
};

// What the proof found for one capture. Distances in the capture's length unit
// are its file units; in millimetres by CalibrationUnits x ScaleFactor (mm
// assumed when the units are not known, and then unitsKnown is false). Joints
// are named with their take when the capture has several; frames are the
// capture's frame numbers.
struct VerifyResult {
  // Empty when the comparison ran; otherwise why it could not (a capture or
  // motion file that cannot be read, a skeleton that cannot be composed).
  std::string error;
  std::string distanceJoint;  // where maxDistance is (the first such)
  std::string worstJoint;     // where worstRatio is
  std::string rotationJoint;  // where maxRotationDegrees is
  // With a failure: the key where it starts.
  VerifyFault fault;
  // The largest joint distance, and that joint's bound there.
  double maxDistance = 0.0;
  double maxDistanceMm = 0.0;
  double maxDistanceBoundMm = 0.0;
  // The largest bound of any joint and frame.
  double maxBoundMm = 0.0;
  // The largest distance against what it is allowed (its bound plus the
  // tolerance), with the distance and the bound there. At most 1 passes.
  double worstRatio = 0.0;
  double worstDistanceMm = 0.0;
  double worstBoundMm = 0.0;
  // The largest angle between a segment's world rotation on the two sides.
  double maxRotationDegrees = 0.0;
  double toleranceMm = VERIFY_DEFAULT_TOLERANCE_MM;  // on top of each bound
  // A reduced conversion's joint tolerance, allowed on top of each bound and toleranceMm.
  double reduceToleranceMm = 0.0;
  int segments = 0;  // segments compared (each with a motion file)
  int frames = 0;    // frames compared
  int distanceFrame = 0;
  int worstFrame = 0;
  int rotationFrame = 0;
  // Joints that moved with a motion file, and those of them whose largest
  // distance is more than VERIFY_FAR_OFF_RATIO times their bound.
  int boundedJoints = 0;
  int farOffJoints = 0;
  // The figures above are at a resampled conversion's keys: `frames` counts
  // the keys compared and distanceFrame, worstFrame and rotationFrame are
  // 0-based key numbers of their take.
  bool atKeys = false;
  // The largest joint distance at the capture frames up to their files' last
  // key (`deviationFrames` of them; the capture's frame number), in the
  // capture's units and in millimetres. Without resampling, the figures above.
  std::string deviationJoint;
  double deviation = 0.0;
  double deviationMm = 0.0;
  int deviationFrame = 0;
  int deviationFrames = 0;
  // The frames after the last key, where the files' end behaviour holds it,
  // and (resampled) the largest joint distance among them.
  int framesAfterLastKey = 0;
  std::string afterLastKeyJoint;
  double afterLastKeyMm = 0.0;
  int afterLastKeyFrame = 0;
  // The keys of the six keyed channels and the bytes of the motion files,
  // and of the conversion with the same options and one key per frame.
  long long keysWritten = 0;
  long long keysOneKeyPerFrame = 0;
  long long bytesWritten = 0;
  long long bytesOneKeyPerFrame = 0;
  bool unitsKnown = true;
  // Most bounded joints are far off: the files may have been made with other
  // options than those proved against.
  bool otherOptionsLikely = false;
  // The comparison ran and every joint is within its bound plus the tolerance.
  bool passed = false;
};

// Evaluates a channel at times that never decrease, as evaluateEnvelope does
// and with its very results, in time linear in the keys over all calls: each
// call evaluates the same curve on a copy of the five keys around `time`
// (an interval's value needs its two keys and one more on each side), and
// times outside the keys go to evaluateEnvelope itself.
class EnvelopeCursor {
 public:
  explicit EnvelopeCursor(const Envelope* env);
  float evaluate(float time);

 private:
  const Envelope* env_;
  std::vector<const EnvelopeKey*> keys_;
  std::size_t at_ = 0;  // first key whose time is not before the last time asked
};

// The time, in seconds, that frame `index` (0-based within its take) of a
// capture stands for in motion files keyed at `keyRate` keys per second: the
// time the proof evaluates every channel at.
double verifyFrameTime(int index, double keyRate);

// The fault as a phrase: "segment S, take N, channel C (position X), key K
// (frame F) of FILE"; "" when `fault` names no segment.
std::string verifyFaultText(const VerifyFault& fault);

// The memory the proof may use, beyond the capture's own. A take whose kept
// values (the capture's frames, the channels at each frame, a mark: 49 bytes
// per file and frame) would take more than `keptBytes` is proved a window of
// frames at a time, its files read again for each window; files whose keys
// take more than `readerBytes` together are read on fewer threads.
struct VerifyLimits {
  double keptBytes = 320.0 * 1024 * 1024;
  double readerBytes = 192.0 * 1024 * 1024;
};

// Proves the conversion of the capture at `capturePath` into `motionDirectory`
// (where its motion files are, named as the converter names them) made with
// `options` (null: the defaults), allowing `toleranceMm` beyond each joint's
// bound, the capture read as `reading` asks, within `limits`. Fills `result`; returns 1 when the
// proof passed, 0 otherwise (result->error says why when it could not run).
// The capture is opened and scanned by the conversion run (conversion_run.h) with writing
// off, so it fails the proof as it fails the conversion, with the same reason.
int verifyConversion(const char* capturePath, const char* motionDirectory,
                     const ConversionOptions* options, double toleranceMm, VerifyResult* result,
                     const CaptureReading& reading = {}, const VerifyLimits& limits = {});

// Proves as verifyConversion does, against the capture `run` scanned (a run with writing
// off and its notes; a run that failed fails the proof with its reason), the files read
// on `threads` threads: for a caller that has scanned the capture already (the viewer).
int verifyScannedConversion(const ConversionResult& run, const char* motionDirectory,
                            const ConversionOptions* options, double toleranceMm,
                            VerifyResult* result, int threads, const VerifyLimits& limits = {});

}  // namespace pellmora

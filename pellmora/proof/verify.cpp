#include "pellmora/proof/verify.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "pellmora/bvh/bvh_reader.h"
#include "pellmora/check/capture_check.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/convert/resample.h"
#include "pellmora/geom/narrow.h"
#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/motion/motion_file_plan.h"
#include "pellmora/motion/motion_format.h"
#include "pellmora/motion/motion_reader.h"
#include "pellmora/parallel/parallel.h"
#include "pellmora/pose/motion_rotation.h"
#include "pellmora/pose/pose.h"
#include "pellmora/run/conversion_run.h"

namespace pellmora {
namespace {

constexpr int CHANNELS = MOTION_KEYED_CHANNEL_COUNT;
// Frames of one block of the world comparison.
constexpr int WORLD_BLOCK = 64;
// A frame's mark: the channel that differs most, and whether the segment's own
// transform is off by more than its precision there.
constexpr unsigned char LOCAL_FAULT = 0x80;
constexpr unsigned char CHANNEL_MASK = 0x0f;

// A motion file read back, released with its record.
struct ReadMotion {
  MotionFile file{};
  ReadMotion() = default;
  ReadMotion(const ReadMotion&) = delete;
  ReadMotion& operator=(const ReadMotion&) = delete;
  ~ReadMotion() {
    freeMotionFile(&file);
  }
};

// A segment's frame that holds its base pose under an identity base.
SegmentFrame baseAsFrame(const RigidTransform& base) {
  SegmentFrame frame{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) frame.rotation.m[r][c] = r == c ? 1.0f : 0.0f;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) frame.rotation.m[r][c] = static_cast<float>(base.r[r][c]);
    frame.translation[r] = static_cast<float>(base.t[r]);
  }
  return frame;
}

int fail(VerifyResult* result, std::string why) {
  result->error = std::move(why);
  result->passed = false;
  return 0;
}

// Is `a` larger, a NaN counting as the largest?
bool larger(double a, double b) {
  return a > b || (std::isnan(a) && !std::isnan(b));
}

// What the proof needs of the capture, the same for every take.
struct Proof {
  const WorkArea* area = nullptr;
  const ConversionOptions* options = nullptr;
  const SettledConversion* settled = nullptr;
  const HtrSkeleton* skeleton = nullptr;
  SkeletonRig rig;        // the capture side
  SkeletonRig motionRig;  // the motion side: no base pose where the motion carries it
  SegmentFrame zeroFrame{};
  std::vector<SegmentFrame> motionRest;  // the motion side of segments without a file
  std::vector<int> sectionSegment;
  double toleranceUnits = 0.0;
  double mmPerUnit = 1.0;
  int threads = 1;
  VerifyLimits limits;
  // This comparison is at a resampled conversion's keys, not at the capture frames.
  bool atKeys = false;
};

// The entries of a take of `frameCount` frames this comparison goes through:
// its frames, or the keys its resampling writes.
int compared(const Proof& p, int frameCount) {
  return p.atKeys ? resampledKeyCount(frameCount, p.settled->keyRate, p.settled->resampleRate)
                  : frameCount;
}

// The time entry `index` of a take stands for.
double comparedTime(const Proof& p, int index) {
  return p.atKeys ? motionKeyTime(index, p.settled->resampleRate)
                  : verifyFrameTime(index, p.settled->keyRate);
}

// Counts the bytes of the lines formatted.
int countBytes(void* context, const char* /*line*/, std::size_t length) {
  *static_cast<long long*>(context) += static_cast<long long>(length);
  return 1;
}

// One motion file of a take and what the proof keeps of it for a window of
// frames from `first` on: the capture's frames, the channels evaluated at each
// frame's time, and each frame's mark.
struct ComparedFile {
  int planned = 0;  // index in CaptureFilePlan::takes
  int first = 0;    // the take frame of the window's first entries
  std::size_t segment = 0;
  int rotationOrder = 0;  // its section's (htrTrackRotationOrder)
  std::string path;
  std::string error;
  std::vector<HtrFrame> captured;
  std::vector<float> values;  // CHANNELS per frame
  std::vector<unsigned char> marks;
  // At the capture frames: the keys and bytes of the file and of the file
  // with one key per frame. The time of its last key.
  long long keys = 0;
  long long fullKeys = 0;
  long long bytes = 0;
  long long fullBytes = 0;
  float lastKey = -HUGE_VALF;
};

// The motion side's frame of file values `v` (CHANNELS of them): the position
// divided by `scale`, the rotation from heading, pitch and bank.
void motionSegmentFrame(const float* v, double scale, SegmentFrame* out) {
  for (int a = 0; a < 3; ++a) out->translation[a] = static_cast<float>(v[a] / scale);
  out->rotation = poseMotionRotation(v + MOTION_HEADING_CHANNEL);
}

// The half units of one frame's values: the position's, as a length in the
// capture's units, and the angles' sum, in radians (the most the three can
// turn the segment by together).
void halfUnits(const float* v, const SegmentFrame& motion, double scale, double* position,
               double* angle) {
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double h = motionValueRounding(v[a]) / scale + halfFloatUnit(motion.translation[a]);
    sum += h * h;
  }
  *position = std::sqrt(sum);
  *angle = 0.0;
  for (int a = MOTION_HEADING_CHANNEL; a < CHANNELS; ++a) *angle += motionValueRounding(v[a]);
}

// The capture's frame of segment file `file` at take frame `f`.
void captureSegmentFrame(const Proof& p, const ComparedFile& file, int f, SegmentFrame* out) {
  poseSegmentFrame(&file.captured[static_cast<std::size_t>(f - file.first)], file.rotationOrder,
                   p.area->rotationUnits, out);
}

// Reads one file of the take, evaluates its channels at the time of each frame
// of [first, last), reads the capture's rows of its section and compares the
// segment's own transform on the two sides, marking each frame.
void readCompared(const Proof& p, const HtrTake& take, int first, int last, HtrRows* rows,
                  ComparedFile* file) {
  const double scale = p.settled->positionScale;
  file->rotationOrder = htrTrackRotationOrder(*p.area, take.segment);
  const auto window = static_cast<std::size_t>(last - first);
  file->first = first;
  {
    ReadMotion motion;
    MotionReadFailure failure{};
    const int read = readMotionFile(file->path.c_str(), &motion.file, &failure);
    if (read != MOTION_READ_OK) {
      file->error = "motion file " + file->path + ": " + motionReadStatusText(read) +
                    (failure.line > 0 ? " (line " + std::to_string(failure.line) + ")" : "");
      return;
    }
    std::vector<EnvelopeCursor> cursors;
    cursors.reserve(CHANNELS);
    for (int c = 0; c < CHANNELS; ++c) cursors.emplace_back(motion.file.channels[c]);
    // The last key's time, past which the end behaviour gives the value.
    for (int c = 0; c < CHANNELS; ++c) {
      const Envelope* env = motion.file.channels[c];
      float end = -HUGE_VALF;
      for (const EnvelopeKey* k = env != nullptr ? env->keys : nullptr; k != nullptr; k = k->next)
        end = k->time;
      file->lastKey = c == 0 ? end : std::min(file->lastKey, end);
    }
    file->values.assign(window * CHANNELS, 0.0f);
    for (int f = first; f < last; ++f) {
      const auto time = static_cast<float>(comparedTime(p, f));
      for (int c = 0; c < CHANNELS; ++c)
        file->values[static_cast<std::size_t>(f - first) * CHANNELS + static_cast<std::size_t>(c)] =
            cursors[static_cast<std::size_t>(c)].evaluate(time);
    }
    if (!p.atKeys && first == 0) {
      for (int c = 0; c < CHANNELS; ++c) {
        const Envelope* env = motion.file.channels[c];
        file->keys += env != nullptr ? env->keyCount : 0;
      }
      file->fullKeys = static_cast<long long>(take.frameCount) * CHANNELS;
      struct stat info {};
      file->bytes =
          ::stat(file->path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    }
  }
  // The capture's rows, and the values the conversion wrote from them: they
  // name the channel that differs.
  std::vector<HtrFrame> takeFrames(static_cast<std::size_t>(take.frameCount));
  std::vector<MotionFrame> expected(static_cast<std::size_t>(take.frameCount));
  const std::string segmentName(p.area->segments[static_cast<std::size_t>(take.segment)].name);
  bool filled = false;
  if (const int error =
          convertTake(p.area, &take, p.options, rows, takeFrames.data(), expected.data(), &filled);
      error != 0) {
    file->error = "cannot read the capture's rows of segment " + segmentName +
                  " again: " + systemErrorText(error);
    return;
  }
  int count = take.frameCount;
  if (p.atKeys) {
    // The capture at each key's time, as the resampling takes it.
    std::vector<HtrFrame> keys;
    std::vector<HtrFrameState> states;
    if (const int error = resampleTake(p.area, take, *rows, filled, *p.settled, takeFrames.data(),
                                       &states, &keys);
        error != 0) {
      file->error = "cannot resample segment " + segmentName + ": " + systemErrorText(error);
      return;
    }
    takeFrames.swap(keys);
    count = static_cast<int>(takeFrames.size());
    expected.resize(takeFrames.size());
    motionFramesFromCapture(takeFrames.data(), count, file->rotationOrder, p.area->rotationUnits,
                            expected.data());
  }
  motionFramesPosed(p.settled, take.segment, takeFrames.data(), count, file->rotationOrder,
                    p.area->rotationUnits, expected.data());
  if (p.settled->unwrap) unwrapMotionRotations(expected.data(), count);
  // A file with other keys than one per frame: the bytes it would take with one.
  if (!p.atKeys && first == 0) {
    file->fullBytes = file->bytes;
    if (file->keys != file->fullKeys) {
      MotionKeying keying;
      keying.keyRate = p.settled->keyRate;
      keying.positionScale = scale;
      file->fullBytes = 0;
      (void)formatMotionFileKeyed(expected.data(), count, &keying, countBytes, &file->fullBytes);
    }
  }
  // Frames beyond this section's take keep the zero pose.
  const int end = std::min(last, count);
  file->captured.assign(window, HtrFrame{});
  if (first < end) {
    std::copy(takeFrames.begin() + first, takeFrames.begin() + end, file->captured.begin());
  }
  file->marks.assign(window, 0);
  const int s = static_cast<int>(file->segment);
  for (int f = first; f < end; ++f) {
    const float* v = &file->values[static_cast<std::size_t>(f - first) * CHANNELS];
    const MotionFrame& e = expected[static_cast<std::size_t>(f)];
    unsigned char worst = 0;
    double worstUnits = -1.0;
    for (int c = 0; c < CHANNELS; ++c) {
      const double want = c < MOTION_HEADING_CHANNEL
                              ? static_cast<double>(e.position[c]) * scale
                              : static_cast<double>(e.rotation[c - MOTION_HEADING_CHANNEL]);
      const double units = std::fabs(static_cast<double>(v[c]) - want) / motionValueRounding(want);
      if (larger(units, worstUnits)) {
        worstUnits = units;
        worst = static_cast<unsigned char>(c);
      }
    }
    SegmentFrame captured{};
    SegmentFrame motion{};
    captureSegmentFrame(p, *file, f, &captured);
    motionSegmentFrame(v, scale, &motion);
    const RigidTransform a = poseLocalTransform(&p.rig, s, &captured);
    const RigidTransform b = poseLocalTransform(&p.motionRig, s, &motion);
    double position = 0.0;
    double angle = 0.0;
    halfUnits(v, motion, scale, &position, &angle);
    const double off = distanceBetween(a.t, b.t);
    const double turn = angleBetween(a, b);
    const bool fault = !(off <= position) || !(turn <= angle);
    file->marks[static_cast<std::size_t>(f - first)] = worst | (fault ? LOCAL_FAULT : 0);
  }
}

// The largest figures of a run of frames, merged in frame order.
struct Figures {
  double maxDistance = 0.0;
  double maxDistanceBound = 0.0;
  std::size_t distanceJoint = 0;
  int distanceFrame = 0;
  double maxBound = 0.0;
  double worstRatio = 0.0;
  double worstDistance = 0.0;
  double worstBound = 0.0;
  std::size_t worstJoint = 0;
  int worstFrame = 0;
  double maxRotation = 0.0;
  std::size_t rotationJoint = 0;
  int rotationFrame = 0;
  std::vector<double> jointRatio;  // each joint's largest distance over its bound
  std::vector<char> bounded;       // the joint moved with a file

  void merge(const Figures& o) {
    if (larger(o.maxDistance, maxDistance)) {
      maxDistance = o.maxDistance;
      maxDistanceBound = o.maxDistanceBound;
      distanceJoint = o.distanceJoint;
      distanceFrame = o.distanceFrame;
    }
    maxBound = std::max(maxBound, o.maxBound);
    if (larger(o.worstRatio, worstRatio)) {
      worstRatio = o.worstRatio;
      worstDistance = o.worstDistance;
      worstBound = o.worstBound;
      worstJoint = o.worstJoint;
      worstFrame = o.worstFrame;
    }
    if (o.maxRotation > maxRotation) {
      maxRotation = o.maxRotation;
      rotationJoint = o.rotationJoint;
      rotationFrame = o.rotationFrame;
    }
    for (std::size_t s = 0; s < jointRatio.size(); ++s) {
      if (larger(o.jointRatio[s], jointRatio[s])) jointRatio[s] = o.jointRatio[s];
      bounded[s] = static_cast<char>(bounded[s] || o.bounded[s]);
    }
  }
};

// One frame of the take posed on both sides: each segment's frame, world
// transform and, for segments with a file, the half units of its values.
struct PosedFrame {
  std::vector<SegmentFrame> captured;
  std::vector<SegmentFrame> motion;
  std::vector<RigidTransform> capturedWorld;
  std::vector<RigidTransform> motionWorld;
  std::vector<double> positionHalf;
  std::vector<double> angleHalf;

  PosedFrame(const Proof& p, std::size_t count)
      : captured(count, p.zeroFrame),
        motion(p.motionRest),
        capturedWorld(count),
        motionWorld(count),
        positionHalf(count, 0.0),
        angleHalf(count, 0.0) {}

  void pose(const Proof& p, const std::vector<ComparedFile>& files, int f) {
    const double scale = p.settled->positionScale;
    for (const ComparedFile& file : files) {
      const std::size_t s = file.segment;
      captureSegmentFrame(p, file, f, &captured[s]);
      const float* v = &file.values[static_cast<std::size_t>(f - file.first) * CHANNELS];
      motionSegmentFrame(v, scale, &motion[s]);
      halfUnits(v, motion[s], scale, &positionHalf[s], &angleHalf[s]);
    }
    poseWorldTransforms(&p.rig, captured.data(), capturedWorld.data());
    poseWorldTransforms(&p.motionRig, motion.data(), motionWorld.data());
  }

  // Joint `s`'s bound, given which segments have a file.
  double bound(const Proof& p, const std::vector<char>& hasFile, std::size_t s) const {
    double sum = 0.0;
    for (int a = static_cast<int>(s); a >= 0; a = p.rig.parent[static_cast<std::size_t>(a)]) {
      const auto i = static_cast<std::size_t>(a);
      if (!hasFile[i]) continue;
      sum +=
          positionHalf[i] + angleHalf[i] * distanceBetween(capturedWorld[s].t, capturedWorld[i].t);
    }
    return sum;
  }
};

// Compares the world side of frames [first, last) of the take.
void compareWorld(const Proof& p, const std::vector<ComparedFile>& files,
                  const std::vector<char>& hasFile, int first, int last, Figures* out) {
  const std::size_t count = p.skeleton->segments.size();
  PosedFrame posed(p, count);
  out->jointRatio.assign(count, 0.0);
  out->bounded.assign(count, 0);
  for (int f = first; f < last; ++f) {
    posed.pose(p, files, f);
    for (std::size_t s = 0; s < count; ++s) {
      const double distance = distanceBetween(posed.capturedWorld[s].t, posed.motionWorld[s].t);
      const double bound = posed.bound(p, hasFile, s);
      // The first joint and frame stand until one is farther.
      if (larger(distance, out->maxDistance) || (f == first && s == 0)) {
        out->maxDistance = distance;
        out->maxDistanceBound = bound;
        out->distanceJoint = s;
        out->distanceFrame = f;
      }
      out->maxBound = std::max(out->maxBound, bound);
      const double allowed = bound + p.toleranceUnits;
      const double ratio = allowed > 0.0
                               ? distance / allowed
                               : (distance > 0.0 || std::isnan(distance) ? HUGE_VAL : 0.0);
      if (larger(ratio, out->worstRatio)) {
        out->worstRatio = ratio;
        out->worstDistance = distance;
        out->worstBound = bound;
        out->worstJoint = s;
        out->worstFrame = f;
      }
      if (bound > 0.0) {
        out->bounded[s] = 1;
        const double own = distance / bound;
        if (larger(own, out->jointRatio[s])) out->jointRatio[s] = own;
      }
      const double angle = angleBetween(posed.capturedWorld[s], posed.motionWorld[s]) * RAD_TO_DEG;
      if (angle > out->maxRotation) {
        out->maxRotation = angle;
        out->rotationJoint = s;
        out->rotationFrame = f;
      }
    }
  }
}

// The key of `file`'s channel `channel` nearest the time of take frame `f`.
int keyNear(const std::string& path, int channel, double time) {
  ReadMotion motion;
  MotionReadFailure failure{};
  if (readMotionFile(path.c_str(), &motion.file, &failure) != MOTION_READ_OK) return 0;
  const Envelope* env = motion.file.channels[channel];
  int best = 0;
  double nearest = HUGE_VAL;
  int i = 0;
  for (const EnvelopeKey* k = env ? env->keys : nullptr; k != nullptr; k = k->next, ++i) {
    const double gap = std::fabs(static_cast<double>(k->time) - time);
    if (gap < nearest) {
      nearest = gap;
      best = i;
    }
  }
  return best;
}

// Names the file where the error of joint `joint` at take frame `f` starts:
// among it and its ancestors with a file, the one whose own error moves the
// joint the most past its precision there (marked ones first).
VerifyFault faultAt(const Proof& p, const std::vector<ComparedFile>& files,
                    const std::vector<int>& fileOf, std::size_t joint, int f, int takeNumber) {
  PosedFrame posed(p, p.skeleton->segments.size());
  posed.pose(p, files, f);
  const ComparedFile* best = nullptr;
  double bestExcess = -1.0;
  bool bestMarked = false;
  for (int a = static_cast<int>(joint); a >= 0; a = p.rig.parent[static_cast<std::size_t>(a)]) {
    const auto i = static_cast<std::size_t>(a);
    if (fileOf[i] < 0) continue;
    const ComparedFile& file = files[static_cast<std::size_t>(fileOf[i])];
    const RigidTransform c = poseLocalTransform(&p.rig, a, &posed.captured[i]);
    const RigidTransform m = poseLocalTransform(&p.motionRig, a, &posed.motion[i]);
    const double lever = distanceBetween(posed.capturedWorld[joint].t, posed.capturedWorld[i].t);
    const double excess = std::max(0.0, distanceBetween(c.t, m.t) - posed.positionHalf[i]) +
                          std::max(0.0, angleBetween(c, m) - posed.angleHalf[i]) * lever;
    const bool marked = (file.marks[static_cast<std::size_t>(f - file.first)] & LOCAL_FAULT) != 0;
    if ((marked && !bestMarked) || (marked == bestMarked && larger(excess, bestExcess))) {
      best = &file;
      bestExcess = excess;
      bestMarked = marked;
    }
  }
  VerifyFault fault;
  if (best == nullptr) return fault;
  fault.segment = p.skeleton->segments[best->segment].name;
  fault.take = takeNumber;
  fault.file = best->path;
  fault.channel = best->marks[static_cast<std::size_t>(f - best->first)] & CHANNEL_MASK;
  fault.key = keyNear(best->path, fault.channel, static_cast<float>(comparedTime(p, f)));
  // A key between frames stands for the frame before it.
  fault.frame =
      (p.atKeys ? static_cast<int>(std::floor(
                      static_cast<double>(f) * p.settled->keyRate / p.settled->resampleRate + 1e-9))
                : f) +
      p.area->frameBase;
  return fault;
}

// Proves take `takeNumber` of the plan: reads the files of its sections,
// compares each segment's own transform, then the world, block by block of
// frames on the threads, keeping the largest figures in `figures` and naming
// the fault in `result` when this take holds the worst joint so far. `named`
// adds the take to the joint names. Returns false with `why` when a file or
// the capture's rows cannot be read.
bool verifyTake(const Proof& p, const CaptureFilePlan& filePlan, int takeNumber, bool named,
                Figures* figures, VerifyResult* result, std::string* why, Figures* tailFigures) {
  const MotionFilePlan& plan = filePlan.plan;
  const std::size_t count = p.skeleton->segments.size();
  std::vector<ComparedFile> files;
  int frameCount = 0;
  for (std::size_t u = 0; u < filePlan.takes.size(); ++u) {
    const HtrTake& take = filePlan.takes[u];
    if (take.take != takeNumber || !motionFileWrittenBy(&plan, static_cast<int>(u))) continue;
    ComparedFile& file = files.emplace_back();
    file.planned = static_cast<int>(u);
    file.segment =
        static_cast<std::size_t>(p.sectionSegment[static_cast<std::size_t>(take.segment)]);
    file.path = plan.files[static_cast<std::size_t>(plan.fileOf[u])].path;
    frameCount = std::max(frameCount, compared(p, take.frameCount));
  }
  // A long file's reader holds its keys: fewer threads read long files at once.
  const double perReader =
      static_cast<double>(frameCount) * CHANNELS * (sizeof(EnvelopeKey) + 2 * sizeof(void*));
  const int readers =
      std::clamp(static_cast<int>(p.limits.readerBytes / std::max(perReader, 1.0)), 1, p.threads);
  // The window: as many frames as the kept values allow, whole blocks of them.
  const double perFrame = static_cast<double>(files.size()) *
                          (CHANNELS * sizeof(float) + sizeof(HtrFrame) + sizeof(unsigned char));
  const double fit = p.limits.keptBytes / std::max(perFrame, 1.0) / WORLD_BLOCK;
  const int windowFrames = fit >= static_cast<double>(frameCount) / WORLD_BLOCK + 1.0
                               ? std::max(frameCount, 1)
                               : std::max(1, static_cast<int>(fit)) * WORLD_BLOCK;
  result->segments += static_cast<int>(files.size());
  result->frames += frameCount;

  std::vector<char> hasFile(count, 0);
  std::vector<int> fileOf(count, -1);
  for (std::size_t k = 0; k < files.size(); ++k) {
    hasFile[files[k].segment] = 1;
    fileOf[files[k].segment] = static_cast<int>(k);
  }
  Figures take;
  take.jointRatio.assign(count, 0.0);
  take.bounded.assign(count, 0);
  Figures tail = take;
  int tailStart = frameCount;  // the first entry after a file's last key
  std::vector<HtrRows> rows(static_cast<std::size_t>(readers));
  for (int first = 0; first < frameCount; first += windowFrames) {
    const int last = std::min(frameCount, first + windowFrames);
    runParallel(static_cast<int>(files.size()), readers, [&](int worker, int k) {
      ComparedFile& file = files[static_cast<std::size_t>(k)];
      readCompared(p, filePlan.takes[static_cast<std::size_t>(file.planned)], first, last,
                   &rows[static_cast<std::size_t>(worker)], &file);
    });
    for (const ComparedFile& file : files) {
      if (!file.error.empty()) {
        *why = file.error;
        return false;
      }
      if (first == 0) {
        while (tailStart > 0 && static_cast<float>(comparedTime(p, tailStart - 1)) > file.lastKey)
          --tailStart;
      }
    }
    // Entries after the last key, kept apart when asked.
    const int split = tailFigures != nullptr ? std::clamp(tailStart, first, last) : last;
    const int blocks = (split - first + WORLD_BLOCK - 1) / WORLD_BLOCK;
    std::vector<Figures> parts(static_cast<std::size_t>(blocks));
    runParallel(blocks, p.threads, [&](int /*worker*/, int b) {
      compareWorld(p, files, hasFile, first + b * WORLD_BLOCK,
                   std::min(split, first + (b + 1) * WORLD_BLOCK),
                   &parts[static_cast<std::size_t>(b)]);
    });
    if (split < last) {
      Figures after;
      compareWorld(p, files, hasFile, split, last, &after);
      tail.merge(after);
    }
    Figures window;
    window.jointRatio.assign(count, 0.0);
    window.bounded.assign(count, 0);
    for (const Figures& part : parts) window.merge(part);
    // The fault is named while its window's values are at hand.
    const double worstSoFar =
        larger(take.worstRatio, figures->worstRatio) ? take.worstRatio : figures->worstRatio;
    if ((window.worstRatio > 1.0 || std::isnan(window.worstRatio)) &&
        larger(window.worstRatio, worstSoFar)) {
      result->fault = faultAt(p, files, fileOf, window.worstJoint, window.worstFrame, takeNumber);
    }
    take.merge(window);
  }
  rows.clear();
  for (const ComparedFile& file : files) {
    result->keysWritten += file.keys;
    result->keysOneKeyPerFrame += file.fullKeys;
    result->bytesWritten += file.bytes;
    result->bytesOneKeyPerFrame += file.fullBytes;
  }
  result->framesAfterLastKey += frameCount - tailStart;

  const std::string suffix = named ? " (take " + std::to_string(takeNumber) + ")" : "";
  const auto jointName = [&](std::size_t s) { return p.skeleton->segments[s].name + suffix; };
  const int base = p.atKeys ? 0 : p.area->frameBase;
  if (larger(take.maxDistance, figures->maxDistance) || result->distanceJoint.empty()) {
    result->distanceJoint = jointName(take.distanceJoint);
    result->distanceFrame = take.distanceFrame + base;
  }
  if (larger(take.worstRatio, figures->worstRatio) || result->worstJoint.empty()) {
    result->worstJoint = jointName(take.worstJoint);
    result->worstFrame = take.worstFrame + base;
  }
  if (take.maxRotation > figures->maxRotation) {
    result->rotationJoint = jointName(take.rotationJoint);
    result->rotationFrame = take.rotationFrame + base;
  }
  figures->merge(take);
  if (tailFigures != nullptr && tailStart < frameCount) {
    if (larger(tail.maxDistance, tailFigures->maxDistance) || result->afterLastKeyJoint.empty()) {
      result->afterLastKeyJoint = jointName(tail.distanceJoint);
      result->afterLastKeyFrame = tail.distanceFrame + base;
    }
    tailFigures->merge(tail);
  }
  return true;
}

}  // namespace

EnvelopeCursor::EnvelopeCursor(const Envelope* env) : env_(env) {
  if (!env || !env->keys || env->keyCount <= 0) return;
  for (const EnvelopeKey* k = env->keys; k != nullptr; k = k->next) {
    // Keys out of time order: every call walks the whole list, as evaluateEnvelope does.
    if (!keys_.empty() && !(k->time >= keys_.back()->time)) {
      keys_.clear();
      return;
    }
    keys_.push_back(k);
  }
}

float EnvelopeCursor::evaluate(float time) {
  const std::size_t n = keys_.size();
  // Outside the keys the behaviours decide; a short list is cheap as it is.
  if (n < 2 || !(time >= keys_.front()->time) || !(time <= keys_.back()->time))
    return evaluateEnvelope(env_, time);
  if (at_ > 0 && !(keys_[at_ - 1]->time < time)) at_ = 0;  // an earlier time: start again
  while (keys_[at_]->time < time) ++at_;                   // stops at the last key at the latest
  // The interval ending at key at_ reads keys at_ - 2 .. at_ + 1; a copy of
  // at_ - 2 .. at_ + 2, linked among themselves, evaluates as the whole list.
  const std::size_t first = at_ >= 2 ? at_ - 2 : 0;
  const std::size_t last = at_ + 2 < n ? at_ + 2 : n - 1;
  const std::size_t count = last - first + 1;
  EnvelopeKey window[5];
  for (std::size_t i = 0; i < count; ++i) {
    window[i] = *keys_[first + i];
    window[i].prev = i > 0 ? &window[i - 1] : nullptr;
    window[i].next = i + 1 < count ? &window[i + 1] : nullptr;
  }
  const Envelope part{window, static_cast<int32_t>(count), env_->preBehavior, env_->postBehavior};
  return evaluateEnvelope(&part, time);
}

std::string verifyFaultText(const VerifyFault& fault) {
  if (fault.segment.empty()) return "";
  static constexpr const char* CHANNEL_NAMES[CHANNELS] = {"position X", "position Y", "position Z",
                                                          "heading",    "pitch",      "bank"};
  const char* channel = fault.channel >= 0 && fault.channel < CHANNELS
                            ? CHANNEL_NAMES[static_cast<std::size_t>(fault.channel)]
                            : "?";
  return "segment " + fault.segment + ", take " + std::to_string(fault.take) + ", channel " +
         std::to_string(fault.channel) + " (" + channel + "), key " + std::to_string(fault.key) +
         " (frame " + std::to_string(fault.frame) + ") of " + fault.file;
}

double verifyFrameTime(int index, double keyRate) {
  // One key per frame, key i at i / key rate: frame i stands for key i's time.
  return motionKeyTime(index, keyRate);
}

int verifyConversion(const char* capturePath, const char* motionDirectory,
                     const ConversionOptions* options, double toleranceMm, VerifyResult* result,
                     const CaptureReading& reading, const VerifyLimits& limits) {
  // The capture opened and scanned by the conversion run, writing off: a capture read only
  // in part (a read error, a directory, a read that failed during a scan from the file) is
  // not the one converted, and its reason is the run's.
  ConversionRequest request;
  request.path = capturePath;
  request.reading = reading;
  request.write = false;
  request.notes = true;
  const ConversionResult run = runConversion(request);
  return verifyScannedConversion(run, motionDirectory, options, toleranceMm, result,
                                 captureReadingThreads(reading), limits);
}

int verifyScannedConversion(const ConversionResult& run, const char* motionDirectory,
                            const ConversionOptions* options, double toleranceMm,
                            VerifyResult* result, int threads, const VerifyLimits& limits) {
  *result = VerifyResult{};
  result->toleranceMm = toleranceMm;
  const ConversionOptions defaults;
  if (options == nullptr) options = &defaults;
  if (run.status.code != RunCode::OK || !run.capture || !run.noted)
    return fail(result, "cannot read the capture: " + run.status.message);
  WorkArea* area = run.capture.get();
  const HtrScanNotes& notes = run.notes;
  const int sections = run.sections;
  for (const BvhFault& fault : run.formatFaults)
    if (fault.level == BVH_REFUSAL) return fail(result, "the capture is refused: " + fault.message);
  if (area->frameCount > MAX_FRAME_NUMBER)
    return fail(result, "the capture announces more than " + std::to_string(MAX_FRAME_NUMBER) +
                            " frames: nothing was converted");
  SettledConversion settled;
  std::string why;
  if (!settleConversion(area, &notes, sections, options, &settled, &why)) return fail(result, why);
  result->unitsKnown = settled.unitsKnown;

  HtrSkeleton skeleton;
  if (htrReadCaptureSkeleton(area, notes, &skeleton, &why) != HTR_SKELETON_OK)
    return fail(result, "the capture's skeleton cannot be composed: " + why);
  Proof p;
  p.area = area;
  p.options = options;
  p.settled = &settled;
  p.skeleton = &skeleton;
  p.threads = threads;
  p.limits = limits;
  skeletonRigFromHtr(&skeleton, area->rotationOrder, area->rotationUnits, 1.0, &p.rig);
  // The capture turned as the conversion turns it: the files are proved against that.
  p.rig.turned = settled.turnUp;
  p.rig.turn = upTurn();
  skeletonRigReadRows(area, sections, &skeleton, settled.rows, &p.rig);
  const std::size_t count = skeleton.segments.size();

  // Each section's segment; the files as the converter names them.
  for (int u = 0; u < sections; ++u) {
    const std::string_view name = area->segments[static_cast<std::size_t>(u)].name;
    p.sectionSegment.push_back(htrSkeletonFind(&skeleton, name));
    if (p.sectionSegment.back() < 0)
      return fail(result, "segment " + std::string(name) + " is not in the skeleton");
  }
  std::string directory(motionDirectory);
  if (!directory.empty() && directory.back() != '/') directory += '/';
  // The files as the converter plans them: every take of every section (or the
  // one take the options ask for), each proved against that take's own rows.
  CaptureFilePlan filePlan;
  captureFilePlan(area, sections, directory.c_str(), options, &filePlan);

  // The motion side: the same skeleton, with no base pose where the motion
  // carries it (segments with a file, under with-base), and no turn (the roots' files
  // carry it).
  p.motionRig = p.rig;
  p.motionRig.turned = false;
  {
    const HtrFrame zero{};
    poseSegmentFrame(&zero, area->rotationOrder, area->rotationUnits, &p.zeroFrame);
  }
  p.motionRest.assign(count, p.zeroFrame);
  if (settled.withBase) {
    std::vector<char> keyed(count, 0);
    for (std::size_t u = 0; u < filePlan.takes.size(); ++u) {
      if (motionFileWrittenBy(&filePlan.plan, static_cast<int>(u)))
        keyed[static_cast<std::size_t>(
            p.sectionSegment[static_cast<std::size_t>(filePlan.takes[u].segment)])] = 1;
    }
    for (std::size_t s = 0; s < count; ++s) {
      if (!keyed[s]) continue;
      p.motionRest[s] = baseAsFrame(p.rig.base[s]);
      p.motionRig.base[s] = rigidTransformIdentity();
      // The file gives every part, whichever the rows give.
      if (s < p.motionRig.rowParts.size()) p.motionRig.rowParts[s] = POSE_ROW_ALL;
    }
  }
  p.mmPerUnit = settled.metresPerFileUnit * 1000.0;
  // A reduced file may be off by its tolerance besides its text.
  if (settled.reduce) result->reduceToleranceMm = settled.reduceMillimetres;
  p.toleranceUnits = (toleranceMm + result->reduceToleranceMm) / p.mmPerUnit;

  int lastTake = 0;
  for (const HtrTake& take : filePlan.takes) lastTake = std::max(lastTake, take.take);
  if (options->take > 0 && filePlan.takes.empty()) {
    const int takes = htrTakeCount(area);
    return fail(result, "take " + std::to_string(options->take) + ": the capture holds " +
                            std::to_string(takes) + (takes == 1 ? " take" : " takes"));
  }
  // Every take compared at the keys of this comparison, the largest figures kept.
  const auto compareTakes = [&](Figures* figures, VerifyResult* into, Figures* tail) {
    figures->jointRatio.assign(count, 0.0);
    figures->bounded.assign(count, 0);
    if (tail != nullptr) *tail = *figures;
    for (int takeNumber = 1; takeNumber <= lastTake; ++takeNumber) {
      if (!verifyTake(p, filePlan, takeNumber, lastTake > 1, figures, into, &why, tail))
        return false;
    }
    return true;
  };
  Figures figures;
  // Resampled at the capture's own rate, the keys are the frames.
  p.atKeys = settled.resampleRate > 0.0 && settled.resampleRate != settled.keyRate;
  result->atKeys = p.atKeys;
  if (!compareTakes(&figures, result, nullptr)) return fail(result, why);
  // The deviation at every capture frame, those after the last key apart, and
  // the files' keys and bytes.
  VerifyResult atFrames;
  Figures frameFigures;
  Figures tailFigures;
  const Figures* deviation = &figures;
  if (p.atKeys) {
    p.atKeys = false;
    if (!compareTakes(&frameFigures, &atFrames, &tailFigures)) return fail(result, why);
    deviation = &frameFigures;
    result->afterLastKeyJoint = atFrames.afterLastKeyJoint;
    result->afterLastKeyMm = tailFigures.maxDistance * p.mmPerUnit;
    result->afterLastKeyFrame = atFrames.afterLastKeyFrame;
  } else {
    atFrames = *result;
  }
  result->deviationJoint = atFrames.distanceJoint;
  result->deviation = deviation->maxDistance;
  result->deviationMm = deviation->maxDistance * p.mmPerUnit;
  result->deviationFrame = atFrames.distanceFrame;
  result->framesAfterLastKey = atFrames.framesAfterLastKey;
  result->deviationFrames = atFrames.frames - atFrames.framesAfterLastKey;
  result->keysWritten = atFrames.keysWritten;
  result->keysOneKeyPerFrame = atFrames.keysOneKeyPerFrame;
  result->bytesWritten = atFrames.bytesWritten;
  result->bytesOneKeyPerFrame = atFrames.bytesOneKeyPerFrame;
  result->maxDistance = figures.maxDistance;
  result->maxDistanceMm = figures.maxDistance * p.mmPerUnit;
  result->maxDistanceBoundMm = figures.maxDistanceBound * p.mmPerUnit;
  result->maxBoundMm = figures.maxBound * p.mmPerUnit;
  result->worstRatio = figures.worstRatio;
  result->worstDistanceMm = figures.worstDistance * p.mmPerUnit;
  result->worstBoundMm = figures.worstBound * p.mmPerUnit;
  result->maxRotationDegrees = figures.maxRotation;
  for (std::size_t s = 0; s < count; ++s) {
    if (!figures.bounded[s]) continue;
    ++result->boundedJoints;
    if (larger(figures.jointRatio[s], VERIFY_FAR_OFF_RATIO)) ++result->farOffJoints;
  }
  result->otherOptionsLikely = 2 * result->farOffJoints > result->boundedJoints;
  result->passed = !std::isnan(figures.worstRatio) && figures.worstRatio <= 1.0;
  if (result->passed) result->fault = VerifyFault{};
  return result->passed ? 1 : 0;
}

}  // namespace pellmora

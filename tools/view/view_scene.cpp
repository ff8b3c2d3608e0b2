#include "tools/view/view_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "cli/command_line.h"
#include "pellmora/bvh/bvh_reader.h"
#include "pellmora/check/capture_check.h"
#include "pellmora/check/conversion_account.h"
#include "pellmora/convert/capture_scan.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/motion/motion_file_plan.h"
#include "pellmora/motion/motion_reader.h"
#include "pellmora/pose/pose.h"
#include "pellmora/proof/verify.h"
#include "pellmora/run/conversion_run.h"

namespace pellmora {
namespace {

// The values of a motion file's channels 0 to 5, one per frame.
struct MotionTrack {
  std::vector<float> channel[MOTION_KEYED_CHANNEL_COUNT];
};

// Channels 0..5, one value per frame. A channel of one key per frame is read
// key by key, key i frame i, at whatever key rate it was written. Any other is
// evaluated (the envelope evaluation, as the proof does) at the time each
// frame stands for: at `frameRate` for a resampled conversion, else at the
// default key rate, so a reduced file shows its curve and a short one holds
// its last key past its end, which the text returned names.
std::string trackFromMotion(const MotionFile* motion, int frameCount, MotionTrack* track,
                            double frameRate) {
  std::string shortChannels;
  const double rate = frameRate > 0.0 ? frameRate : KEY_RATE;
  const auto lastFrameTime = static_cast<float>(verifyFrameTime(frameCount - 1, rate));
  for (int c = 0; c < MOTION_KEYED_CHANNEL_COUNT; ++c) {
    std::vector<float>& values = track->channel[c];
    values.assign(static_cast<std::size_t>(frameCount), 0.0f);
    const Envelope* env = motion->channels[c];
    const int keys = env != nullptr && env->keys != nullptr ? env->keyCount : 0;
    if (frameRate <= 0.0 && keys > 0 && keys == frameCount) {
      const EnvelopeKey* key = env->keys;
      for (int i = 0; i < frameCount && key != nullptr; ++i, key = key->next)
        values[static_cast<std::size_t>(i)] = key->value;
      continue;
    }
    float lastKey = -HUGE_VALF;
    for (const EnvelopeKey* k = keys > 0 ? env->keys : nullptr; k != nullptr; k = k->next)
      lastKey = k->time;
    EnvelopeCursor cursor(env);
    for (int f = 0; f < frameCount && keys > 0; ++f)
      values[static_cast<std::size_t>(f)] =
          cursor.evaluate(static_cast<float>(verifyFrameTime(f, rate)));
    if (frameRate <= 0.0 && !(lastKey >= lastFrameTime)) {
      if (!shortChannels.empty()) shortChannels += ", ";
      shortChannels += std::to_string(c) + " (" + std::to_string(keys) + " keys)";
    }
  }
  return shortChannels;
}

// Fills `out` with the joints of every frame, frame after frame, through the
// library's composition (pose.h), and `ends`, when not null, with the end of
// each segment's bone: `bone[s]` (in the rig's units, along the segment's own
// axes) put where the segment's world transform puts it.
// `local(frame, segment, SegmentFrame*)` gives a segment's frame values.
template <class LocalOf>
void poseEveryFrame(const SkeletonRig* rig, int frameCount, LocalOf local, std::vector<float>* out,
                    const std::vector<std::array<double, 3>>* bone = nullptr,
                    std::vector<float>* ends = nullptr) {
  const std::size_t count = rig->base.size();
  std::vector<SegmentFrame> locals(count);
  std::vector<RigidTransform> world(count);
  std::vector<double> joints(count * 3);
  out->resize(static_cast<std::size_t>(frameCount) * count * 3);
  if (ends) ends->resize(out->size());
  for (int f = 0; f < frameCount; ++f) {
    for (std::size_t s = 0; s < count; ++s) local(f, s, &locals[s]);
    poseJointPositions(rig, locals.data(), world.data(), joints.data());
    const std::size_t at = static_cast<std::size_t>(f) * count * 3;
    for (std::size_t k = 0; k < count * 3; ++k) (*out)[at + k] = static_cast<float>(joints[k]);
    if (!ends) continue;
    for (std::size_t s = 0; s < count; ++s) {
      const RigidTransform& w = world[s];
      const std::array<double, 3>& b = (*bone)[s];
      for (int r = 0; r < 3; ++r) {
        const double end = w.r[r][0] * b[0] + w.r[r][1] * b[1] + w.r[r][2] * b[2] + w.t[r];
        (*ends)[at + 3 * s + static_cast<std::size_t>(r)] = static_cast<float>(end);
      }
    }
  }
}

// How many segment names a summary of a per-segment finding lists.
constexpr std::size_t LISTED_NAMES = 5;

// One finding about the segments `names`: `one` with the name for a single
// segment, else "N segments <many>: " and the first names.
std::string segmentFinding(const std::vector<std::string>& names, const std::string& one,
                           const std::string& many) {
  if (names.size() == 1) return "segment " + names[0] + " " + one;
  std::string text = std::to_string(names.size()) + " segments " + many + ": ";
  const std::size_t listed = std::min(names.size(), LISTED_NAMES);
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  if (listed < names.size()) text += " and " + std::to_string(names.size() - listed) + " more";
  return text;
}

// The capture opened and scanned by the conversion run with writing off (a large one
// from its file, its rows left there), its skeleton in `skeleton`. Returns 0 with `error`
// set when not.
int scanCapture(const std::string& capturePath, ConversionResult* run, HtrSkeleton* skeleton,
                std::string* error) {
  // The noted scan gives the header entries the capture check reads too; a
  // BVH capture gives its skeleton with it.
  ConversionRequest request;
  request.path = capturePath;
  request.write = false;
  request.notes = true;
  *run = runConversion(request);
  // A directory opens but cannot be read; a read error part-way leaves a
  // text that is not the capture's.
  if (run->status.code != RunCode::OK) {
    *error = std::string(run->opened ? "cannot read " : "cannot open ") + capturePath + ": " +
             run->status.message;
    return 0;
  }
  for (const BvhFault& fault : run->formatFaults) {
    if (fault.level != BVH_REFUSAL) continue;
    *error = capturePath + ": " + fault.message;
    return 0;
  }
  std::string why;
  if (htrReadCaptureSkeleton(run->capture.get(), run->notes, skeleton, &why) != HTR_SKELETON_OK) {
    *error = capturePath + ": " + why;
    return 0;
  }
  return 1;
}

// The first take that `motionDir` holds a file of for some segment, from
// take 1 up; 1 when it holds none.
int takeOfFolder(const std::string& motionDir, const HtrSkeleton* skeleton, int takeCount) {
  const std::string directory = motionDir + "/";
  std::string stem, path;
  for (int take = 1; take <= takeCount; ++take) {
    for (const HtrSegment& segment : skeleton->segments) {
      motionTakeFileStem(segment.name, take, &stem);
      motionFileName(directory.c_str(), stem, &path);
      std::error_code ec;
      if (std::filesystem::is_regular_file(path, ec)) return take;
    }
  }
  return 1;
}

// Settles the take to show and its frame count, and refuses a capture the
// page cannot show, before any row is read.
int settleTake(const std::string& capturePath, const std::string& motionDir, const WorkArea* area,
               const HtrSkeleton* skeleton, int take, ViewScene* scene, std::string* error) {
  const int takes = std::max(1, htrTakeCount(area));  // a capture without rows is one take
  scene->takeCount = takes;
  if (take == 0) take = motionDir.empty() ? 1 : takeOfFolder(motionDir, skeleton, takes);
  if (take > takes) {
    *error = capturePath + ": the capture holds " + std::to_string(takes) +
             (takes == 1 ? " take" : " takes") + "; there is no take " + std::to_string(take);
    return 0;
  }
  scene->take = take;
  scene->frameCount = takes > 1 ? htrTakeFrameCount(area, take) : area->frameCount;
  const int frameCount = scene->frameCount;
  const std::size_t count = skeleton->segments.size();
  if (frameCount <= 0) {
    *error = capturePath + ": the capture has no frames (NumFrames is missing or 0)";
    return 0;
  }
  if (area->frameCount > MAX_FRAME_NUMBER ||
      static_cast<long long>(frameCount) * static_cast<long long>(count) > VIEW_MAX_JOINT_FRAMES) {
    *error = capturePath + ": " + std::to_string(frameCount) + " frames of " +
             std::to_string(count) + " segments are more than a page can hold (at most " +
             std::to_string(VIEW_MAX_JOINT_FRAMES) + " joint positions)";
    return 0;
  }
  if (takes > 1) {
    scene->findings.push_back("take " + std::to_string(take) + " of " + std::to_string(takes) +
                              " (" + std::to_string(frameCount) +
                              (frameCount == 1 ? " frame" : " frames") +
                              "); pellmora-view --take N shows another");
  }
  return 1;
}

// The skeleton's findings as the scene reports them: the segments outside
// the hierarchy, one warning each in the skeleton, become one warning.
void sceneWarnings(const HtrSkeleton* skeleton, std::vector<std::string>* warnings,
                   std::vector<std::string>* findings) {
  const std::string one = "is not in the hierarchy; it hangs from GLOBAL";
  std::vector<std::string> outside;
  std::unordered_set<std::string> outsideWarnings;
  for (const HtrSegment& segment : skeleton->segments) {
    if (segment.inHierarchy) continue;
    outside.push_back(segment.name);
    std::string warning = "segment ";
    warning += segment.name;
    warning += ' ';
    warning += one;
    outsideWarnings.insert(std::move(warning));
  }
  for (const std::string& warning : skeleton->warnings) {
    if (outsideWarnings.count(warning) == 0) warnings->push_back(warning);
  }
  if (!outside.empty()) {
    findings->push_back(
        segmentFinding(outside, one, "are not in the hierarchy; they hang from GLOBAL"));
  }
}

// The scene's title, segments and header values; returns the metres per
// calibration unit.
double describeScene(const std::string& capturePath, const WorkArea* area,
                     const HtrSkeleton* skeleton, ViewScene* scene) {
  scene->title = std::filesystem::path(capturePath).filename().string();
  if (scene->takeCount > 1) {
    scene->title +=
        " \u00b7 take " + std::to_string(scene->take) + " of " + std::to_string(scene->takeCount);
  }
  scene->firstFrame = area->frameBase;
  scene->frameRate = skeleton->frameRate;
  scene->upAxis = skeleton->gravityAxis;
  scene->units = skeleton->calibrationUnits;
  sceneWarnings(skeleton, &scene->warnings, &scene->findings);
  for (const HtrSegment& segment : skeleton->segments) {
    scene->names.push_back(segment.name);
    scene->parents.push_back(segment.parent);
  }
  double unit = 0.0;
  if (lengthUnitMetres(skeleton->calibrationUnits, &unit)) return unit;
  scene->warnings.push_back("CalibrationUnits " + skeleton->calibrationUnits +
                            " is not a known unit; millimetres are assumed");
  return 0.001;
}

// Each end segment's bone: BoneLengthAxis times its bone length; the other
// segments' are zero. `endSegment` gets 1 for each end segment, else 0.
std::vector<std::array<double, 3>> endBones(const HtrSkeleton* skeleton, const SkeletonRig* rig,
                                            std::vector<int>* endSegment) {
  const std::size_t count = skeleton->segments.size();
  std::vector<std::array<double, 3>> bone(count, std::array<double, 3>{0.0, 0.0, 0.0});
  std::vector<bool> hasChild(count, false);
  for (const HtrSegment& segment : skeleton->segments) {
    if (segment.parent >= 0) hasChild[static_cast<std::size_t>(segment.parent)] = true;
  }
  endSegment->assign(count, 0);
  for (std::size_t s = 0; s < count; ++s) {
    if (hasChild[s]) continue;
    (*endSegment)[s] = 1;
    const HtrSegment& segment = skeleton->segments[s];
    if (segment.hasEnd) {  // a BVH End Site: the bone points at it
      for (std::size_t k = 0; k < 3; ++k)
        bone[s][k] = static_cast<double>(segment.end[k]) * rig->lengthScale;
      continue;
    }
    bone[s][static_cast<std::size_t>(skeleton->boneLengthAxis)] =
        static_cast<double>(segment.boneLength) * rig->lengthScale;
  }
  return bone;
}

// Poses the capture's own frames of the shown take into scene->capture; a
// segment without a frame section keeps its base position. Returns 0 with
// `error` set when the rows cannot be read again from the capture.
int poseCapture(const std::string& capturePath, const WorkArea* area, const HtrScanNotes* notes,
                const HtrSkeleton* skeleton, const SkeletonRig* rig, ViewScene* scene,
                std::vector<std::string>* sectionless, std::string* error) {
  const int frameCount = scene->frameCount;
  const std::size_t count = skeleton->segments.size();
  std::vector<std::vector<HtrFrame>> frames(count);
  std::vector<bool> hasSection(count, false);
  std::vector<HtrTake> takes;
  htrTakes(area, static_cast<int>(area->segments.size()), scene->take, &takes);
  HtrRows rows;
  for (const HtrTake& take : takes) {
    const auto& segment = area->segments[static_cast<std::size_t>(take.segment)];
    const int s = htrSkeletonFind(skeleton, segment.name);
    if (s < 0) continue;  // the scanner matches base-position names, which the skeleton holds
    if (const int failed = htrReadTakeRows(area, notes, take, &rows); failed != 0) {
      *error = "cannot read " + capturePath + " again (segment " + std::string(segment.name) +
               "): " + std::generic_category().message(failed);
      return 0;
    }
    frames[s].resize(static_cast<std::size_t>(frameCount));
    htrReplayRows(rows.rows, rows.count, frameCount, frames[s].data());
    hasSection[s] = true;
  }
  std::vector<std::string> withoutSection;
  for (std::size_t s = 0; s < count; ++s) {
    if (hasSection[s]) continue;
    frames[s].assign(static_cast<std::size_t>(frameCount), HtrFrame{});
    withoutSection.push_back(skeleton->segments[s].name);
  }
  if (!withoutSection.empty()) {
    scene->findings.push_back(
        segmentFinding(withoutSection, "has no frame section; it keeps its base position",
                       "have no frame section; they keep their base position"));
  }
  const std::vector<std::array<double, 3>> bone = endBones(skeleton, rig, &scene->endSegment);
  // Each segment's own rotation order (a BVH joint's), the capture's for the rest.
  std::vector<int> orders(count, area->rotationOrder);
  for (std::size_t u = 0; u < area->segments.size(); ++u) {
    const int s = htrSkeletonFind(skeleton, area->segments[u].name);
    if (s >= 0)
      orders[static_cast<std::size_t>(s)] = htrTrackRotationOrder(*area, static_cast<int>(u));
  }
  const int rotationUnits = area->rotationUnits;
  poseEveryFrame(
      rig, frameCount,
      [&](int f, std::size_t s, SegmentFrame* local) {
        poseSegmentFrame(&frames[s][static_cast<std::size_t>(f)], orders[s], rotationUnits, local);
      },
      &scene->capture, &bone, &scene->ends);
  if (sectionless) *sectionless = std::move(withoutSection);
  return 1;
}

// Reads each segment's motion file in `motionDir` into `tracks`, or a track
// of zeros (what the converter writes for a segment without rows) when it
// has none, which scene->missing then lists. Returns how many were read.
std::size_t readMotionTracks(const std::string& motionDir, const HtrSkeleton* skeleton,
                             const std::vector<std::string>& sectionless, double frameRate,
                             std::vector<MotionTrack>* tracks, ViewScene* scene) {
  const int frameCount = scene->frameCount;
  const std::size_t count = skeleton->segments.size();
  tracks->assign(count, MotionTrack{});
  std::size_t found = 0;
  const std::unordered_set<std::string> withoutSection(sectionless.begin(), sectionless.end());
  for (std::size_t s = 0; s < count; ++s) {
    const std::string& name = skeleton->segments[s].name;
    std::string stem, path;
    motionTakeFileStem(name, scene->take, &stem);
    motionFileName((motionDir + "/").c_str(), stem, &path);
    MotionFile motion;
    MotionReadFailure failure;
    const int status = readMotionFile(path.c_str(), &motion, &failure);
    if (status != MOTION_READ_OK) {
      for (std::vector<float>& values : (*tracks)[s].channel) {
        values.assign(static_cast<std::size_t>(frameCount), 0.0f);
      }
      // The converter writes no file for a segment without rows; the
      // findings say so already.
      if (status == MOTION_READ_CANNOT_OPEN && withoutSection.count(name) != 0) continue;
      std::string reason = status == MOTION_READ_CANNOT_OPEN
                               ? "no motion file"
                               : std::string(motionReadStatusText(status)) + " at line " +
                                     std::to_string(failure.line);
      std::string entry = name;
      entry += ": ";
      entry += reason;
      scene->missing.push_back(std::move(entry));
      continue;
    }
    ++found;
    const std::string shortChannels =
        trackFromMotion(&motion, frameCount, &(*tracks)[s], frameRate);
    freeMotionFile(&motion);
    if (!shortChannels.empty()) {
      std::string warning = path;
      warning += ": channels ";
      warning += shortChannels;
      warning += " end before frame " + std::to_string(frameCount) + "; their last key holds";
      scene->warnings.push_back(std::move(warning));
    }
  }
  return found;
}

// Poses the skeleton the motion tracks drive into scene->motion.
void poseMotion(const SkeletonRig* rig, const std::vector<MotionTrack>& tracks,
                const std::vector<std::array<double, 3>>& bone, ViewScene* scene) {
  poseEveryFrame(
      rig, scene->frameCount,
      [&](int f, std::size_t s, SegmentFrame* local) {
        const std::size_t i = static_cast<std::size_t>(f);
        const MotionTrack& track = tracks[s];
        for (int a = 0; a < 3; ++a) {
          local->translation[a] = static_cast<float>(track.channel[a][i] / POSITION_SCALE);
        }
        const float hpb[3] = {track.channel[3][i], track.channel[4][i], track.channel[5][i]};
        local->rotation = poseMotionRotation(hpb);
      },
      &scene->motion, &bone, &scene->motionEnds);
}

// The capture check's findings of the scanned capture, as the page lists them.
void checkFindings(ConversionResult* run, int rows, ViewScene* scene) {
  ConversionRequest request;
  request.report = true;
  request.spell = commandAdviceOf;
  reportScannedConversion(request, run);
  if (run->status.code != RunCode::OK) return;
  CaptureReport& report = run->report;
  // Posed whole, rows that hold the pose no longer double the figure: the notes say so.
  ConversionOptions shown;
  shown.rows = rows;
  answerNotesByOptions(&shown, {}, commandAdviceOf, &report);
  for (const CaptureFinding& f : report.findings) {
    // These change what the figure does, or how large it is drawn.
    const bool warning = f.level == FindingLevel::WARNING;
    const bool explainsFigure =
        (f.code == "rows-hold-pose" && !f.answered) ||
        (warning && (f.code == "missing-data" || f.code == "truncated" || f.code == "frame-gap"));
    std::string text = f.code + ": " + f.message;
    if (explainsFigure) {
      scene->findings.push_back(std::move(text));
    } else if (!warning) {
      scene->notes.push_back(std::move(text));
    } else if (f.code != "missing-section") {  // a finding of the scene's own
      scene->checkWarnings.push_back(std::move(text));
    }
  }
}

// The proof of the conversion in `motionDir` (verify.h) against the scanned capture, as
// the host reports it.
void proveConversion(const ConversionResult& run, const std::string& motionDir,
                     const ConversionOptions& written, int rows, ViewScene* scene) {
  ViewProof& p = scene->proof;
  ConversionOptions shown = written;
  shown.take = scene->take;
  shown.rows = rows;
  (void)verifyScannedConversion(run, motionDir.c_str(), &shown, VERIFY_DEFAULT_TOLERANCE_MM, &p,
                                captureReadingThreads(CaptureReading{}));
  p.ran = true;
  p.faultText = verifyFaultText(p.fault);
  if (!p.error.empty()) {
    scene->findings.push_back("the proof could not compare: " + p.error);
  } else if (!p.passed) {
    char text[200];
    (void)std::snprintf(text, sizeof text,
                        "proof FAILED: a joint %.4f mm off, %.3g times its bound of %.4f mm "
                        "(tolerance %g mm)",
                        p.worstDistanceMm, p.worstRatio, p.worstBoundMm,
                        p.toleranceMm + p.reduceToleranceMm);
    std::string finding = text;
    if (!p.worstJoint.empty()) {
      finding += ", at " + p.worstJoint + " in frame " + std::to_string(p.worstFrame);
    }
    if (!p.faultText.empty()) finding += "; the error starts at " + p.faultText;
    if (p.otherOptionsLikely) finding += "; the files may have been made with other options";
    scene->findings.push_back(std::move(finding));
  }
}

// Per frame, the largest distance between a joint of the capture and the same
// joint of the motion files, and which joint it is.
void measureDistances(ViewScene* scene) {
  const std::size_t frameCount = static_cast<std::size_t>(scene->frameCount);
  const std::size_t count = scene->names.size();
  scene->distance.resize(frameCount);
  scene->distanceJoint.resize(frameCount);
  for (std::size_t f = 0; f < frameCount; ++f) {
    const std::size_t at = f * count * 3;
    double worst = 0.0;
    std::size_t worstJoint = 0;
    for (std::size_t s = 0; s < count; ++s) {
      double sum = 0.0;
      for (int a = 0; a < 3; ++a) {
        const double d = static_cast<double>(scene->capture[at + 3 * s + a]) -
                         static_cast<double>(scene->motion[at + 3 * s + a]);
        sum += d * d;
      }
      const double apart = std::sqrt(sum);
      if (apart > worst) {
        worst = apart;
        worstJoint = s;
      }
    }
    scene->distance[f] = static_cast<float>(worst);
    scene->distanceJoint[f] = static_cast<float>(worstJoint);
  }
}

}  // namespace

int viewBuildScene(const std::string& capturePath, const std::string& motionDir, ViewScene* scene,
                   std::string* error, int take, const ConversionOptions* written) {
  *scene = ViewScene{};
  const ConversionOptions defaults;
  const ConversionOptions& options = written != nullptr ? *written : defaults;
  error->clear();
  if (!motionDir.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(motionDir, ec)) {
      *error = motionDir + " is not a directory";
      return 0;
    }
  }
  // One run opens and scans the capture; the pose, the findings and the proof read it.
  ConversionResult run;
  HtrSkeleton skeleton;
  if (!scanCapture(capturePath, &run, &skeleton, error)) return 0;
  const WorkArea* area = run.capture.get();
  if (!settleTake(capturePath, motionDir, area, &skeleton, take, scene, error)) return 0;
  const double unit = describeScene(capturePath, area, &skeleton, scene);
  SkeletonRig rig;
  skeletonRigFromHtr(&skeleton, area->rotationOrder, area->rotationUnits,
                     unit * skeleton.scaleFactor, &rig);
  skeletonRigReadRows(area, run.sections, &skeleton, options.rows, &rig);
  if (rig.rows == POSE_ROWS_WHOLE) scene->composition = VIEW_WHOLE_ROWS;
  std::vector<std::string> sectionless;
  if (!poseCapture(capturePath, area, &run.notes, &skeleton, &rig, scene, &sectionless, error))
    return 0;
  // A resampled conversion's frames stand for their times at the capture's rate.
  double frameRate = 0.0;
  if (options.resampleRate > 0.0) {
    ConversionOptions resampled;
    resampled.resampleRate = options.resampleRate;
    SettledConversion settled;
    if (!settleConversion(area, &run.notes, run.sections, &resampled, &settled, error)) return 0;
    frameRate = settled.keyRate;
  }
  checkFindings(&run, rig.rows, scene);
  if (motionDir.empty()) return 1;

  std::vector<MotionTrack> tracks;
  if (readMotionTracks(motionDir, &skeleton, sectionless, frameRate, &tracks, scene) == 0) {
    *error = motionDir + " holds no motion file for any segment of " + capturePath +
             (scene->takeCount > 1 ? " (take " + std::to_string(scene->take) + ")" : "");
    return 0;
  }
  std::vector<int> endSegment;
  poseMotion(&rig, tracks, endBones(&skeleton, &rig, &endSegment), scene);
  measureDistances(scene);
  proveConversion(run, motionDir, options, rig.rows, scene);
  return 1;
}

}  // namespace pellmora

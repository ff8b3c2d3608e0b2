#include "pellmora/convert/pipeline.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "pellmora/convert/gap_fill.h"
#include "pellmora/convert/reduce.h"
#include "pellmora/convert/resample.h"
#include "pellmora/file/output_file.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/motion/motion_file_plan.h"
#include "pellmora/motion/motion_format.h"
#include "pellmora/parallel/parallel.h"

namespace pellmora {

void motionFramesFromCapture(const HtrFrame* captured, int frameCount, int rotationOrder,
                             int rotationUnits, MotionFrame* frames) {
  for (int i = 0; i < frameCount; ++i) {
    MotionFrame& frame = frames[i];
    for (int a = 0; a < 3; ++a) frame.position[a] = captured[i].translation[a];
    motionHpbFromCapture(captured[i].rotation, rotationOrder, rotationUnits, frame.rotation);
  }
}

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TURN = 2.0 * PI;

// `angle` plus the whole turns that bring it nearest `previous`; with none to
// add, `angle` itself (a -0 stays -0, so a capture without jumps keeps its bytes).
double nearestTurn(double angle, double previous) {
  const double turns = std::nearbyint((previous - angle) / TURN);
  return turns == 0.0 ? angle : angle + TURN * turns;
}

}  // namespace

void unwrapMotionRotations(MotionFrame* frames, int frameCount) {
  for (int i = 1; i < frameCount; ++i) {
    const float* previous = frames[i - 1].rotation;
    float* hpb = frames[i].rotation;
    double best[3] = {hpb[0], hpb[1], hpb[2]};
    double bestCost = 0.0;
    for (int solution = 0; solution < 2; ++solution) {
      double candidate[3] = {hpb[0], hpb[1], hpb[2]};
      if (solution == 1) {
        candidate[0] += PI;
        candidate[1] = PI - candidate[1];
        candidate[2] += PI;
      }
      double cost = 0.0;
      for (int a = 0; a < 3; ++a) {
        candidate[a] = nearestTurn(candidate[a], previous[a]);
        cost += std::fabs(candidate[a] - previous[a]);
      }
      if (solution == 0 || cost < bestCost) {
        bestCost = cost;
        for (int a = 0; a < 3; ++a) best[a] = candidate[a];
      }
    }
    for (int a = 0; a < 3; ++a) hpb[a] = static_cast<float>(best[a]);
  }
}

namespace {

// A motion frame of a transform: its translation, its rotation as heading, pitch and bank.
void motionFrameOf(const RigidTransform& pose, MotionFrame* frame) {
  HMatrix m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] = static_cast<float>(pose.r[r][c]);
  }
  m.m[3][3] = 1.0f;
  EulerAngles angles;
  eulerFromMatrix(&m, MOTION_ROTATION_ORDER, &angles);
  motionHpbFromEuler(&angles, frame->rotation);
  for (int a = 0; a < 3; ++a) frame->position[a] = static_cast<float>(pose.t[a]);
}

}  // namespace

void motionFramesWithBase(const SkeletonRig* rig, int segment, const HtrFrame* captured,
                          int frameCount, int rotationOrder, int rotationUnits,
                          MotionFrame* frames) {
  // Rows that give the whole transform are the motion already: nothing to compose,
  // unless the root is turned.
  const bool turned = rig->turned && rig->parent[static_cast<std::size_t>(segment)] < 0;
  if (rig->rows == POSE_ROWS_WHOLE && poseRowParts(rig, segment) == POSE_ROW_ALL && !turned) return;
  for (int i = 0; i < frameCount; ++i) {
    SegmentFrame values;
    poseSegmentFrame(&captured[i], rotationOrder, rotationUnits, &values);
    motionFrameOf(poseLocalTransform(rig, segment, &values), &frames[i]);
  }
}

void motionFramesTurned(const SkeletonRig* rig, int segment, const HtrFrame* captured,
                        int frameCount, int rotationOrder, int rotationUnits, MotionFrame* frames) {
  for (int i = 0; i < frameCount; ++i) {
    SegmentFrame values;
    poseSegmentFrame(&captured[i], rotationOrder, rotationUnits, &values);
    const RigidTransform turned = poseLocalTransform(rig, segment, &values);
    motionFrameOf(poseFrameOfLocal(rig, segment, &turned), &frames[i]);
  }
}

void motionFramesPosed(const SettledConversion* settled, int section, const HtrFrame* captured,
                       int frameCount, int rotationOrder, int rotationUnits, MotionFrame* frames) {
  if (!settled->withBase && !settled->turnUp) return;
  const int segment = settled->sectionSegment[static_cast<std::size_t>(section)];
  if (settled->withBase) {
    motionFramesWithBase(&settled->rig, segment, captured, frameCount, rotationOrder, rotationUnits,
                         frames);
  } else if (settled->rig.parent[static_cast<std::size_t>(segment)] < 0) {
    motionFramesTurned(&settled->rig, segment, captured, frameCount, rotationOrder, rotationUnits,
                       frames);
  }
}

int writeMotionFile(const char* path, const MotionFrame* frames, int frameCount) {
  OutputFile file;
  return outputFileOpen(&file, path) &&
         formatMotionFile(frames, frameCount, outputFileSink, &file) && outputFileCommit(&file);
}

namespace {

// A file formatted and started on its way to the disk, whose commit waits
// until its worker has formatted the next one (or the run's end), so that the
// sync of a file that replaces another overlaps that work.
struct PendingFile {
  int job = 0;
  MotionFileOutcome* outcome = nullptr;
  bool replacing = false;
  bool waiting = false;
};

// What a worker thread keeps from one segment to the next: the rows read, the
// frame tables, and two output files with their chunks: files[current] for
// the next file, the other the one waiting for its commit.
struct SegmentWorker {
  HtrRows rows;
  std::vector<HtrFrame> captured;
  std::vector<HtrFrame> resampled;
  std::vector<HtrFrameState> states;
  std::vector<MotionFrame> frames;
  OutputFile files[2];
  int current = 0;
  PendingFile pending;
};

// True when something stands at `path`: the file written there replaces it.
bool pathTaken(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A take's keys made and reduced before its file is formatted: the frames
// as keyed and the reduced channels (six of them).
struct ReducedJob {
  int error = 0;  // the errno of what failed while keying
  int keyCount = 0;
  int rotationOrder = 0;
  std::vector<HtrFrame> keyed;
  std::vector<MotionFrame> frames;
  std::vector<ReducedChannel> channels;
};

// Converts take `take` into the worker's frames as the file keys them:
// `*keyCount` keys, `*keyed` the capture's frames they stand for. Returns 0,
// or the errno of what failed. With `settled`, the keys are resampled, based
// and unwrapped as it says.
int keySegment(const WorkArea* capture, const HtrTake& take, const ConversionOptions& options,
               SegmentWorker* worker, const SettledConversion* settled, const TakeWatch* watch,
               int* keyCount, const HtrFrame** keyed) {
  int frameCount = take.frameCount;
  worker->captured.resize(static_cast<std::size_t>(frameCount));
  worker->frames.resize(static_cast<std::size_t>(frameCount));
  bool filled = false;
  if (const int error = convertTake(capture, &take, &options, &worker->rows,
                                    worker->captured.data(), worker->frames.data(), &filled);
      error != 0)
    return error;
  // Shown before the base pose and unwrapping change the frames.
  if (watch && watch->seen)
    watch->seen(take, worker->rows, filled ? nullptr : worker->frames.data());
  const int order = htrTrackRotationOrder(*capture, take.segment);
  *keyed = worker->captured.data();
  if (settled && settled->resampleRate > 0.0) {
    if (const int error =
            resampleTake(capture, take, worker->rows, filled, *settled, worker->captured.data(),
                         &worker->states, &worker->resampled);
        error != 0)
      return error;
    const int keys = static_cast<int>(worker->resampled.size());
    frameCount = keys;
    *keyed = worker->resampled.data();
    worker->frames.resize(static_cast<std::size_t>(keys));
    motionFramesFromCapture(*keyed, keys, order, capture->rotationUnits, worker->frames.data());
  }
  if (settled) {
    motionFramesPosed(settled, take.segment, *keyed, frameCount, order, capture->rotationUnits,
                      worker->frames.data());
    if (settled->unwrap) unwrapMotionRotations(worker->frames.data(), frameCount);
  }
  *keyCount = frameCount;
  return 0;
}

// The keying of a conversion's files.
MotionKeying keyingOf(const SettledConversion* settled) {
  MotionKeying keying;
  if (settled) {
    keying.keyRate = settled->resampleRate > 0.0 ? settled->resampleRate : settled->keyRate;
    keying.positionScale = settled->positionScale;
  }
  return keying;
}

// Converts take `take` and formats its file for `path` into `file`, its data
// started on its way (outputFileStartCommit); returns 0, or the errno of what
// failed (a take whose rows cannot be read: its file is not opened). With
// `settled`, the file is keyed, scaled, unwrapped and based as it says; with
// `reduced`, the take was keyed and reduced before and only its keys are written.
int prepareSegment(const WorkArea* capture, const HtrTake& take, const ConversionOptions& options,
                   const std::string& path, SegmentWorker* worker, OutputFile* file,
                   const SettledConversion* settled, const TakeWatch* watch,
                   const ReducedJob* reduced = nullptr) {
  const MotionKeying keying = keyingOf(settled);
  bool formatted = false;
  errno = 0;
  if (reduced) {
    if (reduced->error != 0) return reduced->error;
    MotionChannelKeys channels[MOTION_KEYED_CHANNEL_COUNT];
    for (int c = 0; c < MOTION_KEYED_CHANNEL_COUNT; ++c) {
      const std::vector<MotionKey>& keys = reduced->channels[static_cast<std::size_t>(c)].keys;
      channels[c] = MotionChannelKeys{keys.data(), static_cast<int>(keys.size())};
    }
    formatted = outputFileOpen(file, path.c_str()) &&
                formatMotionFileReduced(reduced->frames.data(), reduced->keyCount, &keying,
                                        channels, outputFileSink, file);
  } else {
    int frameCount = 0;
    const HtrFrame* keyed = nullptr;
    if (const int error =
            keySegment(capture, take, options, worker, settled, watch, &frameCount, &keyed);
        error != 0)
      return error;
    errno = 0;
    formatted =
        outputFileOpen(file, path.c_str()) &&
        formatMotionFileKeyed(worker->frames.data(), frameCount, &keying, outputFileSink, file);
  }
  if (formatted && outputFileStartCommit(file)) return 0;
  const int error = errno != 0 ? errno : EIO;
  outputFileDiscard(file);
  return error;
}

// Keys every take of `written` and reduces the channels of each take number's
// files together (reduce.h), into `jobs` (one per entry of `written`).
void reduceJobs(const WorkArea* capture, const CaptureFilePlan& filePlan,
                const std::vector<int>& written, const ConversionOptions& options, int threads,
                const SettledConversion* settled, const TakeWatch* watch,
                std::vector<ReducedJob>* jobs) {
  jobs->assign(written.size(), ReducedJob{});
  std::vector<SegmentWorker> workers(static_cast<std::size_t>(threads));
  runParallel(static_cast<int>(written.size()), threads, [&](int w, int job) {
    const HtrTake& take =
        filePlan.takes[static_cast<std::size_t>(written[static_cast<std::size_t>(job)])];
    ReducedJob& r = (*jobs)[static_cast<std::size_t>(job)];
    SegmentWorker* worker = &workers[static_cast<std::size_t>(w)];
    const HtrFrame* keyed = nullptr;
    r.error = keySegment(capture, take, options, worker, settled, watch, &r.keyCount, &keyed);
    if (r.error != 0) return;
    r.rotationOrder = htrTrackRotationOrder(*capture, take.segment);
    r.keyed.assign(keyed, keyed + r.keyCount);
    r.frames.assign(worker->frames.begin(), worker->frames.begin() + r.keyCount);
  });
  workers.clear();

  // Both sides of the joint check, as the proof poses them.
  const SkeletonRig& rig = settled->rig;
  const std::size_t segments = rig.parent.size();
  SkeletonRig motionRig = rig;
  motionRig.turned = false;  // the roots' files carry the turn
  ReduceSetting setting;
  {
    const HtrFrame zero{};
    poseSegmentFrame(&zero, capture->rotationOrder, capture->rotationUnits, &setting.zeroFrame);
  }
  std::vector<SegmentFrame> rest(segments, setting.zeroFrame);
  if (settled->withBase) {
    for (const int u : written) {
      const auto s = static_cast<std::size_t>(settled->sectionSegment[static_cast<std::size_t>(
          filePlan.takes[static_cast<std::size_t>(u)].segment)]);
      if (s >= segments) continue;
      SegmentFrame frame{};
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) frame.rotation.m[r][c] = r == c ? 1.0f : 0.0f;
      }
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
          frame.rotation.m[r][c] = static_cast<float>(rig.base[s].r[r][c]);
        frame.translation[r] = static_cast<float>(rig.base[s].t[r]);
      }
      rest[s] = frame;
      motionRig.base[s] = rigidTransformIdentity();
      // The file gives every part, whichever the rows give.
      if (s < motionRig.rowParts.size()) motionRig.rowParts[s] = POSE_ROW_ALL;
    }
  }
  setting.toleranceUnits = settled->reduceMillimetres / (settled->metresPerFileUnit * 1000.0);
  setting.toleranceRadians = settled->reduceDegrees * DEG_TO_RAD;
  setting.positionScale = settled->positionScale;
  setting.rotationUnits = capture->rotationUnits;
  setting.threads = threads;
  setting.rig = &rig;
  setting.motionRig = &motionRig;
  setting.motionRest = rest.data();
  setting.keyRate = keyingOf(settled).keyRate;

  int lastTake = 0;
  for (const int u : written)
    lastTake = std::max(lastTake, filePlan.takes[static_cast<std::size_t>(u)].take);
  for (int takeNumber = 1; takeNumber <= lastTake; ++takeNumber) {
    std::vector<ReduceFile> files;
    std::vector<std::size_t> jobOf;
    for (std::size_t job = 0; job < written.size(); ++job) {
      const HtrTake& take = filePlan.takes[static_cast<std::size_t>(written[job])];
      ReducedJob& r = (*jobs)[job];
      if (take.take != takeNumber || r.error != 0) continue;
      ReduceFile file;
      file.segment = settled->sectionSegment[static_cast<std::size_t>(take.segment)];
      file.frameCount = r.keyCount;
      file.rotationOrder = r.rotationOrder;
      file.frames = r.frames.data();
      file.captured = r.keyed.data();
      files.push_back(file);
      jobOf.push_back(job);
    }
    if (files.empty()) continue;
    std::vector<ReducedChannel> channels;
    reduceTake(setting, files.data(), static_cast<int>(files.size()), &channels);
    for (std::size_t k = 0; k < files.size(); ++k) {
      ReducedJob& r = (*jobs)[jobOf[k]];
      r.channels.assign(
          channels.begin() + static_cast<std::ptrdiff_t>(k * MOTION_KEYED_CHANNEL_COUNT),
          channels.begin() + static_cast<std::ptrdiff_t>((k + 1) * MOTION_KEYED_CHANNEL_COUNT));
      r.keyed.clear();
      r.keyed.shrink_to_fit();
    }
  }
}

// Says in `outcome`, when there is one, how a file ended: created or
// replaced, or failed with `error`.
void recordOutcome(MotionFileOutcome* outcome, bool written, bool replacing, int error) {
  if (!outcome) return;
  if (written) {
    outcome->result = replacing ? MotionFileResult::REPLACED : MotionFileResult::CREATED;
    outcome->error = 0;
  } else {
    outcome->result = MotionFileResult::FAILED;
    outcome->error = error != 0 ? error : EIO;
  }
}

// The outcomes of a run that writes nothing: every planned file failed with `error`.
void failAll(const MotionFilePlan& plan, int error, std::vector<MotionFileOutcome>* outcomes) {
  outcomes->clear();
  for (const MotionPlannedFile& file : plan.files)
    outcomes->push_back(
        MotionFileOutcome{file.path, file.section, MotionFileResult::FAILED, error});
}

}  // namespace

void captureFilePlan(const WorkArea* capture, int sectionCount, const char* directory,
                     const ConversionOptions* options, CaptureFilePlan* plan) {
  const int only = options ? options->take : 0;
  htrTakes(capture, sectionCount, only, &plan->takes);
  // Takes that share a file name replace each other's file, so only the
  // last of them is written: the files on disk are the same, a capture
  // repeating one header thousands of times costs one file, not thousands,
  // and no two threads ever write the same name.
  std::vector<std::string> stems(plan->takes.size());
  std::vector<std::string_view> names(plan->takes.size());
  for (std::size_t u = 0; u < plan->takes.size(); ++u) {
    const HtrTake& take = plan->takes[u];
    motionTakeFileStem(capture->segments[static_cast<std::size_t>(take.segment)].name, take.take,
                       &stems[u]);
    names[u] = stems[u];
  }
  motionFilePlan(directory, names.data(), static_cast<int>(names.size()), &plan->plan);
}

int convertTake(const WorkArea* capture, const HtrTake* take, const ConversionOptions* options,
                HtrRows* rows, HtrFrame* captured, MotionFrame* frames, bool* filled,
                const HtrScanNotes* notes) {
  if (filled) *filled = false;
  if (const int error = htrReadTakeRows(capture, notes, *take, rows); error != 0) return error;
  const int frameCount = take->frameCount;
  const int order = htrTrackRotationOrder(*capture, take->segment);
  htrReplayRows(rows->rows, rows->count, frameCount, captured);
  if (options && options->fillGaps && frameCount > 0) {
    std::vector<HtrFrameState> states(static_cast<std::size_t>(frameCount));
    if (htrFrameStates(rows->rows, rows->count, frameCount, states.data()) > 0) {
      (void)fillMissingFrames(captured, states.data(), frameCount, order, capture->rotationUnits);
      if (filled) *filled = true;
    }
  }
  motionFramesFromCapture(captured, frameCount, order, capture->rotationUnits, frames);
  return 0;
}

int resampleTake(const WorkArea* capture, const HtrTake& take, const HtrRows& rows, bool filled,
                 const SettledConversion& settled, const HtrFrame* captured,
                 std::vector<HtrFrameState>* states, std::vector<HtrFrame>* keys) {
  const int frameCount = take.frameCount;
  const int count = resampledKeyCount(frameCount, settled.keyRate, settled.resampleRate);
  if (count > MAX_FRAME_NUMBER) return EFBIG;
  // Frames still marked missing are not blended into their neighbours.
  const HtrFrameState* marked = nullptr;
  if (!filled && frameCount > 0) {
    states->resize(static_cast<std::size_t>(frameCount));
    if (htrFrameStates(rows.rows, rows.count, frameCount, states->data()) > 0)
      marked = states->data();
  }
  keys->resize(static_cast<std::size_t>(count));
  resampleFrames(captured, marked, frameCount, settled.keyRate, settled.resampleRate,
                 htrTrackRotationOrder(*capture, take.segment), capture->rotationUnits,
                 keys->data());
  return 0;
}

int writeMotionFiles(const WorkArea* capture, int sectionCount, const char* directory, int threads,
                     std::vector<MotionFileOutcome>* outcomes, const SettledConversion* settled) {
  return writeMotionFiles(capture, sectionCount, directory, ConversionOptions{}, threads, outcomes,
                          settled);
}

int writeMotionFiles(const WorkArea* capture, int sectionCount, const char* directory,
                     const ConversionOptions& options, int threads,
                     std::vector<MotionFileOutcome>* outcomes, const SettledConversion* settled,
                     const TakeWatch* watch) {
  if (settled && settled->isDefault) settled = nullptr;
  if (capture->frameCount > MAX_FRAME_NUMBER && !outcomes) return 0;
  CaptureFilePlan filePlan;
  captureFilePlan(capture, sectionCount, directory, &options, &filePlan);
  const MotionFilePlan& plan = filePlan.plan;
  if (capture->frameCount > MAX_FRAME_NUMBER) {
    failAll(plan, EFBIG, outcomes);
    return 0;
  }
  // A take the capture does not have: nothing to write.
  if (options.take >= 1 && filePlan.takes.empty()) {
    if (outcomes) outcomes->clear();
    return 0;
  }
  std::vector<int> written;  // the takes whose file is written, in order
  for (std::size_t u = 0; u < filePlan.takes.size(); ++u) {
    if (motionFileWrittenBy(&plan, static_cast<int>(u))) written.push_back(static_cast<int>(u));
  }
  if (outcomes) failAll(plan, 0, outcomes);
  if (threads < 1 || threads > MAX_THREADS) threads = conversionThreadCount(nullptr);
  // Reduced files: every take keyed and reduced first, its joints checked together.
  std::vector<ReducedJob> reduced;
  if (settled && settled->reduce)
    reduceJobs(capture, filePlan, written, options, threads, settled, watch, &reduced);
  std::vector<SegmentWorker> workers(static_cast<std::size_t>(threads));
  // A job that never ran (one before it threw) counts as failed.
  std::vector<char> done(written.size(), 0);
  std::vector<int> jobError(written.size(), 0);
  // A full disk or quota stops the segments not yet begun: their files fail with its errno.
  std::atomic<int> full{0};
  const auto failed = [&full](int why) {
    if (why == ENOSPC || why == EDQUOT) full.store(why, std::memory_order_relaxed);
  };
  // Commits the worker's waiting file, if any.
  const auto commitPending = [&](SegmentWorker* w) {
    PendingFile& pending = w->pending;
    if (!pending.waiting) return;
    pending.waiting = false;
    errno = 0;
    const bool ok = outputFileCommit(&w->files[1 - w->current]) != 0;
    const int why = errno;
    recordOutcome(pending.outcome, ok, pending.replacing, why);
    if (!ok) {
      failed(why);
      jobError[static_cast<std::size_t>(pending.job)] = why != 0 ? why : EIO;
    }
    done[static_cast<std::size_t>(pending.job)] = static_cast<char>(ok);
  };
  const auto runJob = [&](int worker, int job) {
    const int u = written[static_cast<std::size_t>(job)];
    const HtrTake& take = filePlan.takes[static_cast<std::size_t>(u)];
    const auto file = static_cast<std::size_t>(plan.fileOf[static_cast<std::size_t>(u)]);
    MotionFileOutcome* outcome = outcomes ? &(*outcomes)[file] : nullptr;
    if (outcome) {
      outcome->bytes = estimatedMotionFileBytes(
          settled && settled->resampleRate > 0.0
              ? resampledKeyCount(take.frameCount, settled->keyRate, settled->resampleRate)
              : take.frameCount);
    }
    SegmentWorker* w = &workers[static_cast<std::size_t>(worker)];
    if (const int why = full.load(std::memory_order_relaxed); why != 0) {
      if (outcome) outcome->error = why;
      jobError[static_cast<std::size_t>(job)] = why;
      commitPending(w);
      return;
    }
    const std::string& path = plan.files[file].path;
    const int slot = w->current;
    const int error =
        prepareSegment(capture, take, options, path, w, &w->files[slot], settled, watch,
                       reduced.empty() ? nullptr : &reduced[static_cast<std::size_t>(job)]);
    // The file before it committed now, its data written back meanwhile.
    commitPending(w);
    if (error != 0) {
      recordOutcome(outcome, false, false, error);
      failed(error);
      jobError[static_cast<std::size_t>(job)] = error;
      return;
    }
    w->pending = PendingFile{job, outcome, pathTaken(path), true};
    w->current = 1 - slot;
  };
  runParallel(static_cast<int>(written.size()), threads, runJob);
  runParallel(threads, threads,
              [&](int /*worker*/, int w) { commitPending(&workers[static_cast<std::size_t>(w)]); });
  // Space ran out with several files in flight (two per thread), each holding its share:
  // the files it stopped are tried again one at a time, so those that fit alone are still
  // written.
  if (full.load(std::memory_order_relaxed) != 0) {
    for (std::size_t job = 0; job < written.size(); ++job) {
      if (done[job] || (jobError[job] != ENOSPC && jobError[job] != EDQUOT)) continue;
      full.store(0, std::memory_order_relaxed);
      runJob(0, static_cast<int>(job));
      commitPending(&workers[0]);
    }
  }
  for (const char ok : done) {
    if (!ok) return 0;
  }
  return 1;
}

}  // namespace pellmora

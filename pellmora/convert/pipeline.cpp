#include "pellmora/convert/pipeline.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "pellmora/convert/parallel.h"
#include "pellmora/file/output_file.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/motion/motion_file_plan.h"

namespace pellmora {

void motionFramesFromCapture(const HtrFrame* captured, int frameCount, int rotationOrder,
                             int rotationUnits, MotionFrame* frames) {
  for (int i = 0; i < frameCount; ++i) {
    MotionFrame& frame = frames[i];
    for (int a = 0; a < 3; ++a) frame.position[a] = captured[i].translation[a];
    motionHpbFromCapture(captured[i].rotation, rotationOrder, rotationUnits, frame.rotation);
  }
}

int writeMotionFile(const char* path, const MotionFrame* frames, int frameCount) {
  OutputFile file;
  return outputFileOpen(&file, path) &&
         formatMotionFile(frames, frameCount, outputFileSink, &file) && outputFileCommit(&file);
}

namespace {

// What a worker thread keeps from one segment to the next: the frame tables
// and the output file with its chunk.
struct SegmentWorker {
  std::vector<HtrFrame> captured;
  std::vector<MotionFrame> frames;
  OutputFile file;
};

// True when something stands at `path`: the file written there replaces it.
bool pathTaken(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Converts matched section `section` and writes its file to `path`. With
// `outcome`, says whether the file was created or replaced, or why it failed.
int writeSegment(const WorkArea* capture, int section, int frameCount, const std::string& path,
                 SegmentWorker* worker, MotionFileOutcome* outcome) {
  worker->captured.resize(static_cast<std::size_t>(frameCount));
  worker->frames.resize(static_cast<std::size_t>(frameCount));
  htrSegmentFrames(capture, section, frameCount, worker->captured.data());
  motionFramesFromCapture(worker->captured.data(), frameCount, capture->rotationOrder,
                          capture->rotationUnits, worker->frames.data());
  OutputFile* file = &worker->file;
  if (!outcome) {
    return outputFileOpen(file, path.c_str()) &&
           formatMotionFile(worker->frames.data(), frameCount, outputFileSink, file) &&
           outputFileCommit(file);
  }
  errno = 0;
  bool written = outputFileOpen(file, path.c_str()) &&
                 formatMotionFile(worker->frames.data(), frameCount, outputFileSink, file);
  const bool replacing = written && pathTaken(path);
  written = written && outputFileCommit(file);
  if (written) {
    outcome->result = replacing ? MotionFileResult::REPLACED : MotionFileResult::CREATED;
    outcome->error = 0;
  } else {
    outcome->result = MotionFileResult::FAILED;
    outcome->error = errno != 0 ? errno : EIO;
  }
  return written ? 1 : 0;
}

// The outcomes of a run that writes nothing: every planned file failed with `error`.
void failAll(const MotionFilePlan& plan, int error, std::vector<MotionFileOutcome>* outcomes) {
  outcomes->clear();
  for (const MotionPlannedFile& file : plan.files)
    outcomes->push_back(
        MotionFileOutcome{file.path, file.section, MotionFileResult::FAILED, error});
}

}  // namespace

int writeMotionFiles(const WorkArea* capture, int sectionCount, const char* directory, int threads,
                     std::vector<MotionFileOutcome>* outcomes) {
  if (capture->frameCount > MAX_FRAME_NUMBER && !outcomes) return 0;
  const int sections = sectionCount < static_cast<int>(capture->segments.size())
                           ? sectionCount
                           : static_cast<int>(capture->segments.size());
  // Sections that share a file name replace each other's file, so only the
  // last of them is written: the files on disk are the same, a capture
  // repeating one header thousands of times costs one file, not thousands,
  // and no two threads ever write the same name.
  std::vector<std::string_view> names;
  names.reserve(sections > 0 ? static_cast<std::size_t>(sections) : 0);
  for (int u = 0; u < sections; ++u)
    names.push_back(capture->segments[static_cast<std::size_t>(u)].name);
  MotionFilePlan plan;
  motionFilePlan(directory, names.data(), sections, &plan);
  if (capture->frameCount > MAX_FRAME_NUMBER) {
    failAll(plan, EFBIG, outcomes);
    return 0;
  }
  const int frameCount = capture->frameCount < 0 ? 0 : capture->frameCount;
  std::vector<int> written;  // the sections whose file is written, in order
  for (int u = 0; u < sections; ++u) {
    if (motionFileWrittenBy(&plan, u)) written.push_back(u);
  }
  if (outcomes) failAll(plan, 0, outcomes);
  if (threads < 1 || threads > MAX_THREADS) threads = conversionThreadCount();
  std::vector<SegmentWorker> workers(static_cast<std::size_t>(threads));
  // A job that never ran (one before it threw) counts as failed.
  std::vector<char> done(written.size(), 0);
  // A full disk or quota stops the segments not yet begun: their files fail with its errno.
  std::atomic<int> full{0};
  runParallel(static_cast<int>(written.size()), threads, [&](int worker, int job) {
    const int u = written[static_cast<std::size_t>(job)];
    const auto file = static_cast<std::size_t>(plan.fileOf[static_cast<std::size_t>(u)]);
    if (const int why = full.load(std::memory_order_relaxed); why != 0) {
      if (outcomes) (*outcomes)[file].error = why;
      return;
    }
    errno = 0;
    const int ok = writeSegment(capture, u, frameCount, plan.files[file].path,
                                &workers[static_cast<std::size_t>(worker)],
                                outcomes ? &(*outcomes)[file] : nullptr);
    const int why = outcomes ? (*outcomes)[file].error : errno;
    if (!ok && (why == ENOSPC || why == EDQUOT)) full.store(why, std::memory_order_relaxed);
    done[static_cast<std::size_t>(job)] = static_cast<char>(ok);
  });
  for (const char ok : done) {
    if (!ok) return 0;
  }
  return 1;
}

}  // namespace pellmora

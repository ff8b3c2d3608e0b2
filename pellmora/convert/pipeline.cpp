#include "pellmora/convert/pipeline.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pellmora/convert/parallel.h"
#include "pellmora/file/output_file.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_scanner.h"

namespace pellmora {

void motionFramesFromCapture(const HtrFrame* captured, int frameCount, int rotationOrder,
                             int rotationUnits, MotionFrame* frames) {
  for (int i = 0; i < frameCount; ++i) {
    const EulerAngles angles = htrEulerAngles(captured[i].rotation, rotationOrder, rotationUnits);
    Quat q;
    eulerToQuat(&angles, &q);
    EulerAngles hpb;
    eulerFromQuat(&q, MOTION_ROTATION_ORDER, &hpb);
    MotionFrame& frame = frames[i];
    for (int a = 0; a < 3; ++a) frame.position[a] = captured[i].translation[a];
    frame.rotation[0] = -hpb.x;
    frame.rotation[1] = hpb.y;
    frame.rotation[2] = -hpb.z;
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

// Converts matched section `section` and writes its file to `path`.
int writeSegment(const WorkArea* capture, int section, int frameCount, const std::string& path,
                 SegmentWorker* worker) {
  worker->captured.resize(static_cast<std::size_t>(frameCount));
  worker->frames.resize(static_cast<std::size_t>(frameCount));
  htrSegmentFrames(capture, section, frameCount, worker->captured.data());
  motionFramesFromCapture(worker->captured.data(), frameCount, capture->rotationOrder,
                          capture->rotationUnits, worker->frames.data());
  OutputFile* file = &worker->file;
  return outputFileOpen(file, path.c_str()) &&
         formatMotionFile(worker->frames.data(), frameCount, outputFileSink, file) &&
         outputFileCommit(file);
}

}  // namespace

int writeMotionFiles(const WorkArea* capture, int sectionCount, const char* directory,
                     int threads) {
  if (capture->frameCount > MAX_FRAME_NUMBER) return 0;
  const int frameCount = capture->frameCount < 0 ? 0 : capture->frameCount;
  const int sections = sectionCount < static_cast<int>(capture->segments.size())
                           ? sectionCount
                           : static_cast<int>(capture->segments.size());
  // Sections that share a file name replace each other's file, so only the
  // last of them is written: the files on disk are the same, a capture
  // repeating one header thousands of times costs one file, not thousands,
  // and no two threads ever write the same name.
  std::vector<std::string> paths(static_cast<std::size_t>(sections));
  std::unordered_map<std::string_view, int> lastSection;
  for (int u = 0; u < sections; ++u) {
    const auto s = static_cast<std::size_t>(u);
    motionFileName(directory, capture->segments[s].name, &paths[s]);
    lastSection[paths[s]] = u;
  }
  std::vector<int> written;  // the sections whose file is written, in order
  for (int u = 0; u < sections; ++u) {
    if (lastSection[paths[static_cast<std::size_t>(u)]] == u) written.push_back(u);
  }
  if (threads < 1 || threads > MAX_THREADS) threads = conversionThreadCount();
  std::vector<SegmentWorker> workers(static_cast<std::size_t>(threads));
  // A job that never ran (one before it threw) counts as failed.
  std::vector<char> done(written.size(), 0);
  runParallel(static_cast<int>(written.size()), threads, [&](int worker, int job) {
    const int u = written[static_cast<std::size_t>(job)];
    done[static_cast<std::size_t>(job)] =
        static_cast<char>(writeSegment(capture, u, frameCount, paths[static_cast<std::size_t>(u)],
                                       &workers[static_cast<std::size_t>(worker)]));
  });
  for (const char ok : done) {
    if (!ok) return 0;
  }
  return 1;
}

}  // namespace pellmora

#include "pellmora/convert/pipeline.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

int writeMotionFiles(const WorkArea* capture, int sectionCount, const char* directory) {
  if (capture->frameCount > MAX_FRAME_NUMBER) return 0;
  const int frameCount = capture->frameCount < 0 ? 0 : capture->frameCount;
  const int sections = sectionCount < static_cast<int>(capture->segments.size())
                           ? sectionCount
                           : static_cast<int>(capture->segments.size());
  // Sections that share a file name replace each other's file, so only the
  // last of them is written: the files on disk are the same, and a capture
  // repeating one header thousands of times costs one file, not thousands.
  std::vector<std::string> paths(static_cast<std::size_t>(sections));
  std::unordered_map<std::string_view, int> lastSection;
  for (int u = 0; u < sections; ++u) {
    const auto s = static_cast<std::size_t>(u);
    motionFileName(directory, capture->segments[s].name, &paths[s]);
    lastSection[paths[s]] = u;
  }
  std::vector<HtrFrame> captured(static_cast<std::size_t>(frameCount));
  std::vector<MotionFrame> frames(static_cast<std::size_t>(frameCount));
  int allWritten = 1;
  for (int u = 0; u < sections; ++u) {
    const std::string& path = paths[static_cast<std::size_t>(u)];
    if (lastSection[path] != u) continue;
    htrSegmentFrames(capture, u, frameCount, captured.data());
    motionFramesFromCapture(captured.data(), frameCount, capture->rotationOrder,
                            capture->rotationUnits, frames.data());
    if (!writeMotionFile(path.c_str(), frames.data(), frameCount)) allWritten = 0;
  }
  return allWritten;
}

}  // namespace pellmora

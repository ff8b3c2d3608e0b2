#pragma once

// Which section of a capture writes which motion file. Each section names the
// file of its segment (motionFileName: '/', '\' and ':' become '_'); sections
// that name the same file replace each other's, so the file of the last of
// them is the one that stands, and only that one is written. The converter,
// the capture check, the host and the Python package all plan through here.

#include <string>
#include <string_view>
#include <vector>

namespace pellmora {

// One motion file of a plan.
struct MotionPlannedFile {
  std::string name;      // the file name alone, e.g. "L_Hip.mot"
  std::string path;      // the directory text, then the name
  int section = 0;       // the last section that names it: the one whose file is written
  int firstSection = 0;  // the first section that names it
};

struct MotionFilePlan {
  // Each file once, in the order of the first section that names it.
  std::vector<MotionPlannedFile> files;
  // For each section, the index in `files` of the file it names.
  std::vector<int> fileOf;
};

// Plans the files of sections 0 .. count - 1, section u being the segment
// named segmentNames[u], into `plan` (replacing what it held). `directory` is
// used as given, as motionFileName uses it.
void motionFilePlan(const char* directory, const std::string_view* segmentNames, int count,
                    MotionFilePlan* plan);

// Writes the name a take's files are planned under into `stem`: the segment
// name for take 1 (and any take below 1), else the name, ".take" and the
// take number in decimal.
void motionTakeFileStem(std::string_view segmentName, int take, std::string* stem);

// True when section `section` is the one whose file is written (the last
// section of its name).
bool motionFileWrittenBy(const MotionFilePlan* plan, int section);

}  // namespace pellmora

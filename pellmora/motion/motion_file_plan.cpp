/*
 * Settles which section's output stands when several segment names lead to one file name. Planning
 * walks the sections once, looks each cleaned name up in a map, and moves a file's writer forward
 * at every repeat. Later queries go from section to file to writer through the plan's two tables.
 */
#include "pellmora/motion/motion_file_plan.h"

#include <cstddef>
#include <string>
#include <unordered_map>

#include "pellmora/motion/motion_file.h"

namespace pellmora {

void motionFilePlan(const char* directory, const std::string_view* segmentNames, int count,
                    MotionFilePlan* plan) {
  plan->files.clear();
  plan->fileOf.clear();
  if (count <= 0) return;
  plan->fileOf.reserve(static_cast<std::size_t>(count));
  std::unordered_map<std::string, int> fileIndex;
  std::string name;
  for (int u = 0; u < count; ++u) {
    motionFileName("", segmentNames[u], &name);
    // emplace leaves an existing entry alone, so found.first->second is the right index either
    // way: for names a, b, a the third section offers 2 but gets the stored 0.
    const auto found = fileIndex.emplace(name, static_cast<int>(plan->files.size()));
    if (found.second) {
      MotionPlannedFile file;
      file.name = name;
      motionFileName(directory, segmentNames[u], &file.path);
      file.section = u;
      file.firstSection = u;
      plan->files.push_back(std::move(file));
    } else {
      // A later section of the same name replaces the earlier one's file.
      plan->files[static_cast<std::size_t>(found.first->second)].section = u;
    }
    plan->fileOf.push_back(found.first->second);
  }
}

void motionTakeFileStem(std::string_view segmentName, int take, std::string* stem) {
  stem->assign(segmentName);
  if (take > 1) {
    stem->append(".take");
    stem->append(std::to_string(take));
  }
}

bool motionFileWrittenBy(const MotionFilePlan* plan, int section) {
  if (section < 0 || static_cast<std::size_t>(section) >= plan->fileOf.size()) return false;
  const int file = plan->fileOf[static_cast<std::size_t>(section)];
  return plan->files[static_cast<std::size_t>(file)].section == section;
}

}  // namespace pellmora

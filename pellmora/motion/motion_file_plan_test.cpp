/*
 * Runs the planner over small name lists and compares the files, their writers and the
 * section-to-file table with hand-written results. The second test reuses one plan record to show
 * that nothing of an earlier plan remains.
 */
#include "pellmora/motion/motion_file_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace pellmora {
namespace {

// The path is not listed, since the loop builds it from "out/" and the name.
struct Expected {
  const char* name;
  int section;
  int firstSection;
};

// Names that differ only in '/', '\' or ':' write one file, and so do names
// listed twice; the last section of each name wins, the files keep the order
// of their first sections.
TEST(MotionFilePlan, TheLaterOfAClashWinsAndSeparatorsBecomeUnderscores) {
  struct Case {
    const char* what;
    std::vector<std::string_view> names;
    std::vector<Expected> files;
    std::vector<int> fileOf;
  };
  // In "separators", sections 1, 2 and 3 all become a_b.mot, so its section ends at 3 while
  // firstSection stays 1. Hips returns at section 4 but keeps index 0, and x opens index 2.
  const Case cases[] = {
      {"none", {}, {}, {}},
      {"distinct", {"Hips", "Chest"}, {{"Hips.mot", 0, 0}, {"Chest.mot", 1, 1}}, {0, 1}},
      {"separators",
       {"Hips", "a/b", "a\\b", "a:b", "Hips", "x"},
       {{"Hips.mot", 4, 0}, {"a_b.mot", 3, 1}, {"x.mot", 5, 5}},
       {0, 1, 1, 1, 0, 2}},
      {"a name that is already the replaced form", {"a:b", "a_b"}, {{"a_b.mot", 1, 0}}, {0, 0}},
      {"parent references stay in the name", {"../up", ".._up"}, {{".._up.mot", 1, 0}}, {0, 0}},
      {"names differing in case do not clash",
       {"hips", "Hips"},
       {{"hips.mot", 0, 0}, {"Hips.mot", 1, 1}},
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionFilePlan plan;
    motionFilePlan("out/", c.names.data(), static_cast<int>(c.names.size()), &plan);
    ASSERT_EQ(plan.files.size(), c.files.size());
    for (std::size_t f = 0; f < c.files.size(); ++f) {
      EXPECT_EQ(plan.files[f].name, c.files[f].name);
      EXPECT_EQ(plan.files[f].path, std::string("out/") + c.files[f].name);
      EXPECT_EQ(plan.files[f].section, c.files[f].section);
      EXPECT_EQ(plan.files[f].firstSection, c.files[f].firstSection);
    }
    EXPECT_EQ(plan.fileOf, c.fileOf);
    for (int u = 0; u < static_cast<int>(c.names.size()); ++u) {
      const int file = c.fileOf[static_cast<std::size_t>(u)];
      // Only the last section of a name writes: in "separators" that is true of 3, 4 and 5 and
      // false of 0, 1 and 2.
      EXPECT_EQ(motionFileWrittenBy(&plan, u), c.files[static_cast<std::size_t>(file)].section == u)
          << u;
    }
  }
}

// A plan replaces what the record held; the directory is used as given.
TEST(MotionFilePlan, StartsAfreshAndTakesTheDirectoryAsGiven) {
  MotionFilePlan plan;
  const std::string_view first[] = {"a", "b", "c"};
  motionFilePlan("/x/", first, 3, &plan);
  const std::string_view second[] = {"Hips"};
  motionFilePlan("/out", second, 1, &plan);
  ASSERT_EQ(plan.files.size(), 1u);
  EXPECT_EQ(plan.files[0].path, "/outHips.mot");
  EXPECT_EQ(plan.fileOf, std::vector<int>{0});
  // Section 1 existed in the first plan and wrote its own file, so a table left uncleared would
  // answer true here.
  EXPECT_FALSE(motionFileWrittenBy(&plan, 1));
  EXPECT_FALSE(motionFileWrittenBy(&plan, -1));
  // A count of 0 still empties the record, because the clearing comes before the early return.
  motionFilePlan("/out/", second, 0, &plan);
  EXPECT_TRUE(plan.files.empty());
  EXPECT_TRUE(plan.fileOf.empty());
}

}  // namespace
}  // namespace pellmora

#include "pellmora/htr/htr_skeleton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellmora/testing/skeleton_text.h"

namespace pellmora {
namespace {

constexpr const char* CAPTURE =
    "# a three-segment arm\n"
    "[Header]\n"
    "# KeyWord<space>Value<CR>\n"
    "NumFrames 2\n"
    "DataFrameRate 60\n"
    "CalibrationUnits cm\n"
    "ScaleFactor 2.5\n"
    "GlobalAxisofGravity z\n"
    "BoneLengthAxis X\n"
    "[SegmentNames&Hierarchy]\n"
    "# ObjectName<tab>ParentObjectName<CR>\n"
    "Hand\tLower\n"
    "Lower\tUpper # comments end a row\n"
    "Upper\tGLOBAL\n"
    "[BasePosition]\n"
    "Upper\t1 2 3 10 20 30 40\n"
    "Lower\t+1.5e1 abc -0.5 0 0 -90 25\n"
    "Hand\t0 0 0 0 0 0 8\n"
    "[Upper]\n"
    "ScaleFactor 9 0 0 0 0 0 1\n"
    "[EndOfFile]\n";

TEST(HtrReadSkeleton, ReadsTreeRestPoseAndHeader) {
  HtrSkeleton skeleton;
  std::string error;
  ASSERT_EQ(testing::readSkeletonText(CAPTURE, &skeleton, &error), HTR_SKELETON_OK) << error;
  ASSERT_EQ(skeleton.segments.size(), 3u);
  const int upper = htrSkeletonFind(&skeleton, "Upper");
  const int lower = htrSkeletonFind(&skeleton, "Lower");
  const int hand = htrSkeletonFind(&skeleton, "Hand");
  ASSERT_GE(upper, 0);
  ASSERT_GE(lower, 0);
  ASSERT_GE(hand, 0);
  EXPECT_EQ(htrSkeletonFind(&skeleton, "Hand2"), -1);
  EXPECT_EQ(skeleton.segments[upper].parent, -1);
  EXPECT_EQ(skeleton.segments[lower].parent, upper);
  EXPECT_EQ(skeleton.segments[hand].parent, lower);

  // Listed child first, the tree is still placed parents first.
  EXPECT_EQ(skeleton.parentsFirst, (std::vector<int>{upper, lower, hand}));

  const HtrSegment& l = skeleton.segments[lower];
  EXPECT_EQ(l.baseTranslation[0], 15.0f);
  EXPECT_EQ(l.baseTranslation[1], 0.0f);  // not a number reads as 0
  EXPECT_EQ(l.baseTranslation[2], -0.5f);
  EXPECT_EQ(l.baseRotation[2], -90.0f);
  EXPECT_EQ(l.boneLength, 25.0f);
  EXPECT_EQ(skeleton.segments[upper].baseRotation[1], 20.0f);

  EXPECT_EQ(skeleton.frameRate, 60.0);
  EXPECT_EQ(skeleton.calibrationUnits, "cm");
  // A data row that looks like a header entry is not one.
  EXPECT_EQ(skeleton.scaleFactor, 2.5);
  EXPECT_EQ(skeleton.gravityAxis, 2);
  EXPECT_EQ(skeleton.boneLengthAxis, 0);
  EXPECT_TRUE(skeleton.warnings.empty());
}

TEST(HtrReadSkeleton, LineEndsAndSectionOrderDoNotMatter) {
  const std::string crlf =
      "[Header]\r\nDataFrameRate 24\r\n[BasePosition]\r\nB 0 5 0 0 0 0 1\r\nA 1 0 0 0 0 0 1\r\n"
      "[SegmentNames&Hierarchy]\r\nA GLOBAL\r\nB A";
  std::string cr = crlf;
  for (char& c : cr) {
    if (c == '\n') c = ' ';
  }
  for (const std::string& text : {crlf, cr}) {
    HtrSkeleton skeleton;
    std::string error;
    ASSERT_EQ(testing::readSkeletonText(text, &skeleton, &error), HTR_SKELETON_OK) << error;
    const int a = htrSkeletonFind(&skeleton, "A"), b = htrSkeletonFind(&skeleton, "B");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(skeleton.segments[b].parent, a);
    EXPECT_EQ(skeleton.segments[b].baseTranslation[1], 5.0f);
    EXPECT_EQ(skeleton.frameRate, 24.0);
    EXPECT_TRUE(skeleton.warnings.empty());
  }
}

TEST(HtrReadSkeleton, UnusableValuesKeepDefaultsWithAWarning) {
  const struct {
    const char* text;
    const char* warning;
  } cases[] = {
      {"DataFrameRate 0\n", "line 1: DataFrameRate 0 is not a positive number"},
      {"DataFrameRate fast\n", "DataFrameRate fast"},
      {"ScaleFactor -2\n", "line 1: ScaleFactor -2 is not a positive number; 1 is used"},
      {"ScaleFactor 1e999\n", "ScaleFactor 1e999"},
      {"GlobalAxisofGravity W\n", "GlobalAxisofGravity W is not X, Y or Z"},
      {"BoneLengthAxis -Y\n", "BoneLengthAxis -Y is not X, Y or Z"},
  };
  for (const auto& c : cases) {
    // The scan passes over a capture's first word, so the entry follows one.
    const std::string text =
        "[Header] " + std::string(c.text) +
        "[SegmentNames&Hierarchy]\nA GLOBAL\n[BasePosition]\nA 0 0 0 0 0 0 1\n";
    HtrSkeleton skeleton;
    std::string error;
    ASSERT_EQ(testing::readSkeletonText(text, &skeleton, &error), HTR_SKELETON_OK) << c.text;
    ASSERT_EQ(skeleton.warnings.size(), 1u) << c.text;
    EXPECT_NE(skeleton.warnings[0].find(c.warning), std::string::npos) << skeleton.warnings[0];
    EXPECT_EQ(skeleton.frameRate, 0.0);
    EXPECT_EQ(skeleton.scaleFactor, 1.0);
    EXPECT_EQ(skeleton.gravityAxis, 1);
    EXPECT_EQ(skeleton.boneLengthAxis, 1);
  }
}

TEST(HtrReadSkeleton, SegmentsListedInOneSectionOnlyAreKept) {
  const char* text =
      "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\nLonely\n"
      "[BasePosition]\nA 0 0 0 0 0 0 1\nC 0 7 0 0 0 0 1\n";
  HtrSkeleton skeleton;
  std::string error;
  ASSERT_EQ(testing::readSkeletonText(text, &skeleton, &error), HTR_SKELETON_OK) << error;
  ASSERT_EQ(skeleton.segments.size(), 3u);
  EXPECT_EQ(skeleton.segments[2].name, "C");
  EXPECT_EQ(skeleton.segments[2].parent, -1);
  EXPECT_EQ(skeleton.segments[2].baseTranslation[1], 7.0f);
  EXPECT_FALSE(skeleton.segments[1].hasBasePosition);
  EXPECT_EQ(skeleton.segments[1].baseTranslation[1], 0.0f);
  const std::vector<std::string> expected = {
      "line 4: hierarchy row \"Lonely\" names no parent; skipped",
      "line 3: segment B has no base position; zero is used",
      "segment C is not in the hierarchy; it hangs from GLOBAL",
  };
  EXPECT_EQ(skeleton.warnings, expected);
}

TEST(HtrReadSkeleton, BrokenStructureIsRefusedNamingTheCause) {
  const struct {
    const char* text;
    int result;
    const char* error;
  } cases[] = {
      {"[SegmentNames&Hierarchy]\nA GLOBAL\nA GLOBAL\n", HTR_SKELETON_DUPLICATE,
       "line 3: segment A is listed twice in the hierarchy"},
      {"[BasePosition]\nA 0 0 0 0 0 0 1\nA 0 0 0 0 0 0 1\n", HTR_SKELETON_DUPLICATE,
       "line 3: segment A has two base positions"},
      {"[SegmentNames&Hierarchy]\nA GLOBAL\nB Ghost\n", HTR_SKELETON_UNKNOWN_PARENT,
       "line 3: parent Ghost of segment B is not a segment"},
      {"[SegmentNames&Hierarchy]\nGLOBAL A\n", HTR_SKELETON_UNKNOWN_PARENT,
       "line 2: GLOBAL cannot be a segment"},
      {"[SegmentNames&Hierarchy]\nR GLOBAL\nA B\nB C\nC A\n", HTR_SKELETON_CYCLE,
       "is its own ancestor"},
      {"[SegmentNames&Hierarchy]\nA A\n", HTR_SKELETON_CYCLE,
       "line 2: segment A is its own ancestor"},
      {"[BasePosition]\nA 0 0 0 0 0 0 1\nB 1 2 3 # cut short\n", HTR_SKELETON_SHORT_ROW,
       "line 3: base position of B has 3 values instead of 7"},
      {"[Header]\nNumFrames 3\n", HTR_SKELETON_NO_SEGMENTS, "lists no segment"},
      {"", HTR_SKELETON_NO_SEGMENTS, "lists no segment"},
  };
  for (const auto& c : cases) {
    HtrSkeleton skeleton;
    std::string error;
    EXPECT_EQ(testing::readSkeletonText(c.text, &skeleton, &error), c.result) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

}  // namespace
}  // namespace pellmora

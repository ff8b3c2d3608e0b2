#include "pellmora/htr/htr_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pellmora/htr/work_area.h"

namespace pellmora {
namespace {

class HtrScanTest : public ::testing::Test {
 protected:
  int scan(std::string_view text) {
    area.text.assign(text.begin(), text.end());
    sections = htrScan(&area);
    return sections;
  }
  // The section's frames 0 .. count - 1 as the writer would see them.
  std::vector<HtrFrame> frames(int section, int count) {
    std::vector<HtrFrame> out(static_cast<std::size_t>(count));
    htrSegmentFrames(&area, section, count, out.data());
    return out;
  }
  std::vector<std::string> names() const {
    return {area.segmentNames.begin(), area.segmentNames.end()};
  }
  std::vector<int> rowFrames(int section) const {
    std::vector<int> out;
    for (const FrameRow& row : area.segments[static_cast<std::size_t>(section)].rows)
      out.push_back(row.frameIndex);
    return out;
  }

  WorkArea area;
  int sections = 0;
};

void expectFrame(const HtrFrame& f, const std::vector<float>& translation,
                 const std::vector<float>& rotation) {
  EXPECT_EQ(std::vector<float>(f.translation, f.translation + 3), translation);
  EXPECT_EQ(std::vector<float>(f.rotation, f.rotation + 3), rotation);
}

constexpr std::string_view WORKED_EXAMPLE =
    "[Header]\n"
    "NumFrames 2\n"
    "[BasePosition]\n"
    "Hips 0 0 0 0 0 0 10\n"
    "Chest 0 10 0 0 0 0 20\n"
    "[Hips]\n"
    "1 1.5 2 3 10 20 30 1\n"
    "2 1.5 2 3 10 20 30 1\n"
    "[Chest]\n"
    "1 0 0 0 0 0 0 1\n"
    "2 0 0 0 5 0 0 1\n";

TEST_F(HtrScanTest, WorkedExample) {
  EXPECT_EQ(scan(WORKED_EXAMPLE), 2);
  EXPECT_EQ(area.frameCount, 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"Hips", "Chest"}));
  EXPECT_EQ(area.nameCount, 2);
  EXPECT_EQ(area.frameBase, 1);
  EXPECT_EQ(area.rotationOrder, HTR_DEFAULT_ROTATION_ORDER);
  EXPECT_EQ(area.rotationUnits, ROTATION_DEGREES);
  const auto hips = frames(0, 2);
  expectFrame(hips[0], {1.5f, 2, 3}, {10, 20, 30});
  expectFrame(hips[1], {1.5f, 2, 3}, {10, 20, 30});
  const auto chest = frames(1, 2);
  expectFrame(chest[0], {0, 0, 0}, {0, 0, 0});
  expectFrame(chest[1], {0, 0, 0}, {5, 0, 0});
}

// The layout the format vendor's library writes: a comment line first,
// comment rows in every section, frames from 0, an end marker, no final
// line end.
TEST_F(HtrScanTest, StandardLayoutWithCommentsAndFramesFromZero) {
  const std::string_view text =
      "# Motion Analysis HTR NumFrames 99\n"
      "[Header]\n"
      "# KeyWord<space>Value<CR>\n"
      "FileType htr\nNumSegments 2\nNumFrames 3\nDataFrameRate 24\n"
      "EulerRotationOrder ZYX\nCalibrationUnits mm\nRotationUnits Degrees\n"
      "[SegmentNames&Hierarchy]\n"
      "# ObjectName<tab>ParentObjectName<CR>\n"
      "root\tGLOBAL\nchild\troot\n"
      "[BasePosition]\n"
      "#SegmentName Tx, Ty, Tz, Rx, Ry, Rz, BoneLength\n"
      "root\t0\t1\t0\t0\t0\t0\t1\n"
      "child\t0\t5\t0\t0\t0\t-25\t1\n"
      "[root]\n"
      "#Fr Tx Ty Tz Rx Ry Rz SF\n"
      "0\t1\t2\t3\t4\t5\t6\t1\n"
      "1\t7\t8\t9\t10\t11\t12\t1 # a remark after a row\n"
      "2\t13\t14\t15\t16\t17\t18\t1\n"
      "[child]\n"
      "# Tx<tab>Ty<tab>Tz<tab>Rx<tab>Ry<tab>Rz<tab>BoneScaleFactor<CR>\n"
      "0\t0\t0\t0\t0\t0\t1\t1\n"
      "1\t0\t0\t0\t0\t0\t2\t1\n"
      "2\t0\t0\t0\t0\t0\t3\t1\n"
      "[EndOfFile]";
  EXPECT_EQ(scan(text), 2);
  EXPECT_EQ(area.frameCount, 3);
  EXPECT_EQ(names(), (std::vector<std::string>{"root", "child"}));
  EXPECT_EQ(area.frameBase, 0);
  const auto root = frames(0, 3);
  expectFrame(root[0], {1, 2, 3}, {4, 5, 6});
  expectFrame(root[1], {7, 8, 9}, {10, 11, 12});
  expectFrame(root[2], {13, 14, 15}, {16, 17, 18});
  const auto child = frames(1, 3);
  EXPECT_EQ(child[0].rotation[2], 1.0f);
  EXPECT_EQ(child[2].rotation[2], 3.0f);
  // The end marker starts a row of frame 0 that never gets a value.
  EXPECT_EQ(rowFrames(1), (std::vector<int>{0, 1, 2}));
}

TEST_F(HtrScanTest, FirstNonCommentWordIsDiscarded) {
  // "NumFrames" is the first word: discarded, so its value is an ignored word.
  scan("# comment\n#another\nNumFrames 5\n");
  EXPECT_EQ(area.frameCount, 0);
  EXPECT_EQ(scan(""), 0);
  EXPECT_EQ(scan("[Header]"), 0);
  EXPECT_EQ(scan("   \n# only a comment"), 0);
}

TEST_F(HtrScanTest, ARowIsALine) {
  scan(
      "[Header] NumFrames 12 [BasePosition] A 0 0 0 0 0 0 1\n"
      "B 0 0 0 0 0 0 1 C 0 0 0 0 0 0 1\n"  // C is the ninth word of B's row
      "[A]\n"
      "1 1 2 3 4 5 6\n"                 // seven words: every value, no scale
      "2 10 20 30 40 50 60 70 80 90\n"  // ten words: the last three ignored
      "3 8 8\n"                         // short: translation X and Y only
      "4 9 9 9 9 9 9 1 # 5 5 5 5 5 5 5 1\n"
      "5\t7\v7\f7 7 7 7 1\r"
      "6 6 6 6 6 6 6 1\r\n"
      "\r\n"
      "7 5 5 5 5 5 5 1");
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(rowFrames(0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  const auto a = frames(0, 12);
  expectFrame(a[0], {1, 2, 3}, {4, 5, 6});
  expectFrame(a[1], {10, 20, 30}, {40, 50, 60});
  expectFrame(a[2], {8, 8, 0}, {0, 0, 0});
  expectFrame(a[3], {9, 9, 9}, {9, 9, 9});
  expectFrame(a[4], {7, 7, 7}, {7, 7, 7});
  expectFrame(a[5], {6, 6, 6}, {6, 6, 6});
  expectFrame(a[6], {5, 5, 5}, {5, 5, 5});
  expectFrame(a[7], {0, 0, 0}, {0, 0, 0});
}

TEST_F(HtrScanTest, WordsAfterAHeaderOnItsLineStartARow) {
  scan(
      "[Header] NumFrames 2 [BasePosition] A 0 0 0 0 0 0 1\n"
      "[A] 1 1 2 3 4 5 6 1\n"
      "2 7 8 9 10 11 12 1 [A] 1 9 9\n");  // a header mid-line ends the row before it
  EXPECT_EQ(rowFrames(0), (std::vector<int>{0, 1, 0}));
  const auto a = frames(0, 2);
  expectFrame(a[0], {9, 9, 3}, {4, 5, 6});
  expectFrame(a[1], {7, 8, 9}, {10, 11, 12});
}

TEST_F(HtrScanTest, RowsOutsideTheFrameRangeAreSkipped) {
  scan(
      "[Header] NumFrames 3 [BasePosition] A 0 0 0 0 0 0 1\n"
      "[A]\n"
      "1 1 1 1 1 1 1 1\n"
      "0 2 2 2 2 2 2 1\n"  // below the base of a capture counting from 1
      "-4 3 3 3 3 3 3 1\n"
      "250001 4 4 4 4 4 4 1\n"
      "99999999999 5 5 5 5 5 5 1\n"
      "250000 6 6 6 6 6 6 1\n");
  EXPECT_EQ(rowFrames(0), (std::vector<int>{0, 249999}));
  scan(
      "[Header] [BasePosition] A 0 0 0 0 0 0 1 [A]\n"
      "0 1 1 1 1 1 1 1\n"
      "-1 2 2 2 2 2 2 1\n"
      "250000 6 6 6 6 6 6 1\n"
      "250001 6 6 6 6 6 6 1\n");
  EXPECT_EQ(area.frameBase, 0);
  EXPECT_EQ(rowFrames(0), (std::vector<int>{0, 250000}));
}

TEST_F(HtrScanTest, RowsBeyondTheFrameCountAreKeptButNotUsed) {
  scan(
      "[Header] NumFrames 1 [BasePosition] A 0 0 0 0 0 0 1 [A]\n"
      "1 1 1 1 1 1 1 1\n"
      "2 2 2 2 2 2 2 1\n");
  EXPECT_EQ(rowFrames(0), (std::vector<int>{0, 1}));
  const auto a = frames(0, 1);
  expectFrame(a[0], {1, 1, 1}, {1, 1, 1});
}

TEST_F(HtrScanTest, LongNamesAreComparedWhole) {
  const std::string longName(40, 'n');
  const std::string otherName = std::string(39, 'n') + "m";
  scan(
      "[Header] NumFrames 1 [BasePosition]\n"
      "Arm 0 0 0 0 0 0 1\n" +
      longName +
      " 0 0 0 0 0 0 1\nLeg 0 0 0 0 0 0 1\n"
      "[Arm] 1 5 5 5 5 5 5 1\n"
      "[" +
      otherName +
      "] 1 9 9 9 9 9 9 1\n"  // nobody's header: ends Arm's section, its row ignored
      "[" +
      longName +
      "] 1 1 2 3 4 5 6 1\n"
      "[LegLong] 1 7 7 7 7 7 7 1\n"  // not [Leg]: ignored too
      "[Leg] 1 8 8 8 8 8 8 1\n");
  ASSERT_EQ(sections, 3);
  EXPECT_EQ(names()[1], longName);
  EXPECT_EQ(area.segments[1].name, longName);
  EXPECT_EQ(area.segments[2].name, "Leg");
  EXPECT_EQ(rowFrames(0), (std::vector<int>{0}));
  EXPECT_EQ(rowFrames(1), (std::vector<int>{0}));
  expectFrame(frames(0, 1)[0], {5, 5, 5}, {5, 5, 5});
  expectFrame(frames(1, 1)[0], {1, 2, 3}, {4, 5, 6});
  expectFrame(frames(2, 1)[0], {8, 8, 8}, {8, 8, 8});
}

TEST_F(HtrScanTest, SectionsAreFoundByName) {
  EXPECT_EQ(scan("[Header] NumFrames 2 [BasePosition]\n"
                 "A 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\nC 0 0 0 0 0 0 1\nA 0 0 0 0 0 0 1\n"
                 "[C] 1 3 3 3 3 3 3 1\n"
                 "[A] 1 1 1 1 1 1 1 1\n"
                 "[C] 2 4 4 4 4 4 4 1\n"),  // resumes C
            2);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));  // A listed twice is one
  ASSERT_EQ(area.segments.size(), 2u);
  EXPECT_EQ(area.segments[0].name, "C");  // files in the order of first sections
  EXPECT_EQ(area.segments[1].name, "A");
  EXPECT_EQ(rowFrames(0), (std::vector<int>{0, 1}));
  expectFrame(frames(0, 2)[1], {4, 4, 4}, {4, 4, 4});
  expectFrame(frames(1, 2)[0], {1, 1, 1}, {1, 1, 1});
}

TEST_F(HtrScanTest, AnyOtherBracketedWordEndsTheSection) {
  const struct {
    const char* header;
    bool ends;
  } cases[] = {
      {"[]", true},    {"[EndOfFile]", true}, {"[SegmentNames&Hierarchy]", true},
      {"[B]", true},   {"[a]", true},         {"[A", false},
      {"A]", false},   {"[", false},          {"]", false},
      {"[[A]]", true}, {"[A]x", false},       {"x[A]", false},
  };
  for (const auto& c : cases) {
    scan(std::string("[Header] NumFrames 3 [BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n"
                     "1 1 1 1 1 1 1 1\n") +
         c.header + "\n2 2 2 2 2 2 2 1\n3 3 3 3 3 3 3 1\n");
    EXPECT_EQ(sections, 1) << c.header;
    const std::vector<int> expected = c.ends ? std::vector<int>{0} : std::vector<int>{0, 1, 2};
    EXPECT_EQ(rowFrames(0), expected) << c.header;
  }
  // In the base positions too: no name after it is listed.
  scan(
      "[Header] [BasePosition]\nA 0 0 0 0 0 0 1\n[SegmentNames&Hierarchy]\nB A\n"
      "[B] 1 1 1 1 1 1 1 1\n");
  EXPECT_EQ(names(), std::vector<std::string>{"A"});
  EXPECT_EQ(sections, 0);
  // A keyword's value is read wherever it is; a header ends the section after it.
  scan(
      "[Header] [BasePosition]\nA 0 0 0 0 0 0 1\n[A] 1 1 1 1 1 1 1 1 NumFrames\n\n 7 2 2\n[A]\n"
      "3 3 3 3 3 3 3 1\n");
  EXPECT_EQ(area.frameCount, 7);
  EXPECT_EQ(rowFrames(0), (std::vector<int>{0, 2}));
}

TEST_F(HtrScanTest, RotationOrderAndUnitsLastKnownValueCounts) {
  const struct {
    std::string_view text;
    const char* order;
    int units;
  } cases[] = {
      {"[Header]", "ZYX", ROTATION_DEGREES},
      {"[Header] EulerRotationOrder xzy", "XZY", ROTATION_DEGREES},
      {"[Header] EulerRotationOrder ZYX EulerRotationOrder YXZ", "YXZ", ROTATION_DEGREES},
      {"[Header] EulerRotationOrder XYZ EulerRotationOrder bogus", "XYZ", ROTATION_DEGREES},
      {"[Header] EulerRotationOrder ZXYZ", "ZYX", ROTATION_DEGREES},
      {"[Header] RotationUnits Radians", "ZYX", ROTATION_RADIANS},
      {"[Header] RotationUnits radians RotationUnits Grads", "ZYX", ROTATION_RADIANS},
      {"[Header] RotationUnits Radians RotationUnits Degrees", "ZYX", ROTATION_DEGREES},
      {"EulerRotationOrder XYZ RotationUnits Radians", "ZYX",
       ROTATION_RADIANS},  // first word discarded
  };
  for (const auto& c : cases) {
    scan(c.text);
    EXPECT_STREQ(HTR_ROTATION_ORDERS[area.rotationOrder].name, c.order) << c.text;
    EXPECT_EQ(area.rotationUnits, c.units) << c.text;
  }
}

TEST_F(HtrScanTest, FrameCountLastValueNegativeAsZero) {
  scan("[Header] NumFrames 5 NumFrames 7");
  EXPECT_EQ(area.frameCount, 7);
  scan("[Header] NumFrames -3");
  EXPECT_EQ(area.frameCount, 0);
  scan("[Header] NumFrames 99999999999");
  EXPECT_EQ(area.frameCount, 2147483647);
}

TEST_F(HtrScanTest, RepeatedFramesOverwriteFieldByField) {
  scan(
      "[Header] NumFrames 2 [BasePosition] A 0 0 0 0 0 0 1 [A]\n"
      "2 1 2 3 4 5 6 1\n"
      "1 9 9 9 9 9 9 1\n"
      "2 7 8 9 10 11 12 1\n"
      "2 -1 -2 NumFrames 2\n");  // a row cut short by a keyword sets only its first fields
  const auto a = frames(0, 2);
  expectFrame(a[0], {9, 9, 9}, {9, 9, 9});
  expectFrame(a[1], {-1, -2, 9}, {10, 11, 12});
}

TEST_F(HtrScanTest, NulEndsTheText) {
  std::string text(WORKED_EXAMPLE);
  text.insert(text.find("[Chest]\n1"), std::string("\0[Chest] 1 9 9 9 9 9 9 1", 24));
  EXPECT_EQ(scan(text), 1);
  EXPECT_EQ(area.frameCount, 2);
}

TEST_F(HtrScanTest, ScanStartsAfresh) {
  scan(WORKED_EXAMPLE);
  scan("[Header] EulerRotationOrder XYZ RotationUnits Radians");
  EXPECT_EQ(sections, 0);
  EXPECT_TRUE(area.segments.empty());
  EXPECT_EQ(area.nameCount, 0);
  EXPECT_EQ(area.frameCount, 0);
  scan(WORKED_EXAMPLE);
  EXPECT_EQ(area.rotationOrder, HTR_DEFAULT_ROTATION_ORDER);
  EXPECT_EQ(area.rotationUnits, ROTATION_DEGREES);
}

// Words are found eight bytes at a time; check word ends at every offset
// within such a block, after each of the six whitespace characters, and
// control and high bytes inside words (which are not whitespace). Blanks
// separate the words of a row, a line end of each kind ends it; every third
// row is the name alone, so a name is followed by each kind of line end too.
TEST(HtrWords, EndsAtEveryWhitespaceAndOffset) {
  const std::string blanks = std::string(" \t\v\f");
  const char* const lineEnds[] = {"\n", "\r", "\r\n", "\f\n", "\v\r", "\n\n\t"};
  const std::string inner[] = {"a",
                               std::string("b\x01") + "c",
                               std::string("d\x1f"),
                               std::string("\x7f") + "e",
                               std::string("\x80\xff") + "f",
                               std::string("g\x0e\x19h")};
  std::vector<std::string> names;
  std::string text = "first NumFrames 1 [BasePosition]\n";
  for (int length = 1; length <= 19; ++length) {
    for (std::size_t v = 0; v < std::size(inner); ++v) {
      std::string name = inner[v];
      while (name.size() < static_cast<std::size_t>(length))
        name += static_cast<char>('i' + name.size() % 10);
      // A name listed again (the short lengths of the longer variants) is one segment.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      text += name;
      const int fields = (static_cast<std::size_t>(length) + v) % 3 == 0 ? 0 : 7;
      for (int field = 0; field < fields; ++field) {
        text += blanks[(static_cast<std::size_t>(length) + v + static_cast<std::size_t>(field)) %
                       blanks.size()];
        text += "0";
      }
      text += lineEnds[(static_cast<std::size_t>(length) + v) % std::size(lineEnds)];
    }
  }
  text += "\f\r\v";  // the text may end in whitespace of any kind
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  htrScan(area.get());
  ASSERT_EQ(area->segmentNames.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(area->segmentNames[i], names[i]) << i;
  }
}

// A word that runs to the end of the text, at lengths around the block size.
TEST(HtrWords, LastWordRunsToTheEnd) {
  for (int length = 1; length <= 17; ++length) {
    std::string name(static_cast<std::size_t>(length), 'n');
    std::string text = "first [BasePosition] " + name;
    auto area = std::make_unique<WorkArea>();
    area->text.assign(text.begin(), text.end());
    htrScan(area.get());
    ASSERT_EQ(area->segmentNames.size(), 1u);
    EXPECT_EQ(area->segmentNames[0], name);
  }
}

// A small capture that announces the largest frame count and holds many
// one-row sections: the row logs may not be sized for the count in every
// section, only for what the text itself could hold.
TEST(HtrMemory, RowLogsStayWithinWhatTheTextCanHold) {
  const int sections = 2000;
  std::string text = "first NumFrames 250000 [BasePosition]\n";
  for (int i = 0; i < sections; ++i) text += "s" + std::to_string(i) + " 0 0 0 0 0 0 0\n";
  for (int i = 0; i < sections; ++i) text += "[s" + std::to_string(i) + "]\n0 1 2 3 4 5 6 1\n";
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  ASSERT_EQ(htrScan(area.get()), sections);

  std::size_t rows = 0;
  std::size_t capacity = 0;
  for (const SegmentTrack& track : area->segments) {
    rows += track.rows.size();
    capacity += track.rows.capacity();
  }
  EXPECT_EQ(rows, static_cast<std::size_t>(sections));
  // Reservations for at most text / 16 rows, plus one row grown per section.
  EXPECT_LE(capacity, text.size() / 16 + static_cast<std::size_t>(sections));
}

}  // namespace
}  // namespace pellmora

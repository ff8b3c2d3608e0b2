/*
 * Checks the BVH motion reader by feeding it small captures written as strings and comparing
 * joints, tracks, rows and faults with values worked out by hand. Most tests vary one sample,
 * TWO_JOINTS, by text replacement, so its line numbers and values underlie the expected results.
 * Each read fills two objects: a WorkArea with tracks and frame rows, and a BvhCapture with the
 * hierarchy, notes and faults. Later tests write the same kind of text to scratch files and
 * require the file reader to agree with the text reader, whether rows are held in memory or
 * fetched again from disk.
 */
#include "pellmora/bvh/bvh_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/testing/scan_difference.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

// A root with six channels and one joint with three, two frames.
const std::string TWO_JOINTS =
    "HIERARCHY\n"
    "ROOT Hips\n{\n  OFFSET 1 2 3\n  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
    "Yrotation\n"
    "  JOINT Chest\n  {\n    OFFSET 0 5 0\n    CHANNELS 3 Yrotation Xrotation Zrotation\n"
    "    End Site\n    {\n      OFFSET 0 3 4\n    }\n  }\n}\n"
    "MOTION\nFrames: 2\nFrame Time: .0083333\n"
    "10 20 30 1 2 3 4 5 6\n"
    "11 21 31 7 8 9 10 11 12\n";

// The two outputs of one read, kept together because the tests compare them with each other. The
// area lives on the heap, so its address stays the same when a Read is moved or returned.
struct Read {
  std::unique_ptr<WorkArea> area = std::make_unique<WorkArea>();
  BvhCapture capture;
};

Read readText(const std::string& text) {
  Read r;
  bvhReadText(text, r.area.get(), &r.capture);
  return r;
}

// Gives the first fault with this code, or null. The pointer leads into capture.faults, so it
// holds only while the capture lives and that list is unchanged.
const BvhFault* faultOf(const BvhCapture& capture, const std::string& code) {
  for (const BvhFault& fault : capture.faults)
    if (fault.code == code) return &fault;
  return nullptr;
}

// Joins the codes with single spaces in the order they were reported, and gives an empty string
// for no faults. Besides serving as failure text, the result is compared between two reads, so
// order and repeats count there.
std::string faultCodes(const BvhCapture& capture) {
  std::string codes;
  for (const BvhFault& fault : capture.faults) codes += (codes.empty() ? "" : " ") + fault.code;
  return codes;
}

// Replaces each occurrence, resuming the search after the inserted text. That lets "\n" become
// "\r\n" without the new "\n" being matched again. `from` must not be empty, or the loop would
// never end. When `from` does not occur, the text comes back unchanged, so an edit to TWO_JOINTS
// can quietly turn a variant case into the plain one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(BvhReader, JointsRowsAndOrdersAsTheHtrScanGivesThem) {
  const Read r = readText(TWO_JOINTS);
  ASSERT_FALSE(r.capture.refused) << faultCodes(r.capture);
  EXPECT_TRUE(r.capture.faults.empty()) << faultCodes(r.capture);
  ASSERT_EQ(r.capture.joints.size(), 2u);
  EXPECT_EQ(r.capture.joints[1].parent, 0);
  EXPECT_EQ(r.capture.joints[1].offset[1], 5.0f);
  EXPECT_TRUE(r.capture.joints[1].hasEndSite);
  EXPECT_EQ(r.capture.joints[1].endSite[2], 4.0f);
  // The sample writes the time as .0083333, so this also covers a number with no digit before the
  // point.
  EXPECT_DOUBLE_EQ(r.capture.frameTime, 0.0083333);
  const WorkArea& area = *r.area;
  EXPECT_EQ(area.frameCount, 2);
  EXPECT_EQ(area.frameBase, 0);
  ASSERT_EQ(area.segments.size(), 2u);
  EXPECT_EQ(area.segments[0].name, "Hips");
  EXPECT_EQ(area.segments[1].name, "Chest");
  // The order follows the sequence in which the CHANNELS line lists the rotations: Zrotation
  // Xrotation Yrotation gives ZXY for the root, and Yrotation Xrotation Zrotation gives YXZ for
  // the joint.
  EXPECT_STREQ(HTR_ROTATION_ORDERS[htrTrackRotationOrder(area, 0)].name, "ZXY");
  EXPECT_STREQ(HTR_ROTATION_ORDERS[htrTrackRotationOrder(area, 1)].name, "YXZ");
  // Rotations by axis whatever the listed order; a joint without position
  // channels moves by 0 from its OFFSET.
  const FrameRow& hips = area.segments[0].rows[1];
  EXPECT_EQ(hips.frameIndex, 1);
  EXPECT_EQ(hips.fieldCount, ROW_VALUES);
  // A row holds position X, Y, Z and then rotation X, Y, Z. The second frame line starts 11 21 31
  // 7 8 9, where 7 is Zrotation, 8 Xrotation and 9 Yrotation, so the rotations land as 8, 9, 7.
  const float hipsValues[6] = {11, 21, 31, 8, 9, 7};
  for (int v = 0; v < 6; ++v) EXPECT_EQ(hips.values[v], hipsValues[v]) << v;
  // The joint's share of the line is 10 11 12, listed as Y, X, Z, which becomes 11, 10, 12 by
  // axis.
  const float chestValues[6] = {0, 0, 0, 11, 10, 12};
  for (int v = 0; v < 6; ++v) EXPECT_EQ(area.segments[1].rows[1].values[v], chestValues[v]) << v;
  // The notes the check reads: the rate and frame count, each row's line.
  EXPECT_EQ(r.capture.notes.numFrames.value, "2");
  EXPECT_EQ(r.capture.notes.dataFrameRate.line, 18);
  EXPECT_EQ(r.capture.notes.tracks[1].rowLines, (std::vector<std::int32_t>{19, 20}));
  HtrSkeleton skeleton;
  bvhSkeleton(r.capture, &skeleton);
  ASSERT_EQ(skeleton.segments.size(), 2u);
  // The joint's OFFSET 0 5 0 and its End Site 0 3 4 are both 5 long, so 5 is expected whichever of
  // them gives the bone length.
  EXPECT_EQ(skeleton.segments[1].boneLength, 5.0f);
  // 1 / 0.0083333 is about 120.0005, hence the tolerance.
  EXPECT_NEAR(skeleton.frameRate, 120.0, 0.01);
}

// Spellings real files use read as the plain form does.
TEST(BvhReader, VariantSpellingsReadAsThePlainForm) {
  const Read plain = readText(TWO_JOINTS);
  struct Case {
    const char* what;
    std::string text;
  };
  // Each variant must keep the numbers of the plain text. The exponent case spells 10 20 30 as 1E1
  // 2.0e+1 300e-1, and in "31+7" the sign alone starts the next number. The tab case puts the
  // space back inside "Frame Time" but leaves a tab inside "End Site".
  const std::vector<Case> cases = {
      {"CRLF", replaced(TWO_JOINTS, "\n", "\r\n")},
      {"CR only", replaced(TWO_JOINTS, "\n", "\r")},
      {"no last line end", TWO_JOINTS.substr(0, TWO_JOINTS.size() - 1)},
      {"tabs", replaced(replaced(TWO_JOINTS, " ", "\t"), "Frame\tTime", "Frame Time")},
      {"keywords in other cases",
       replaced(replaced(replaced(TWO_JOINTS, "End Site", "END SITE"), "OFFSET", "offset"),
                "Zrotation", "ZROTATION")},
      {"lower-case end site", replaced(TWO_JOINTS, "End Site", "end site")},
      {"exponents", replaced(TWO_JOINTS, "10 20 30", "1E1 2.0e+1 300e-1")},
      {"numbers touching", replaced(TWO_JOINTS, "11 21 31 7", "11 21 31+7")},
      {"a byte-order mark", "\xEF\xBB\xBF" + TWO_JOINTS},
      {"brace on the joint's line", replaced(TWO_JOINTS, "ROOT Hips\n{", "ROOT Hips {")},
      {"blank lines", replaced(replaced(TWO_JOINTS, "MOTION\n", "MOTION\n\n"), "\n11", "\n\n11")},
  };
  for (const Case& c : cases) {
    const Read r = readText(c.text);
    ASSERT_FALSE(r.capture.refused) << c.what << ": " << faultCodes(r.capture);
    EXPECT_TRUE(r.capture.faults.empty()) << c.what << ": " << faultCodes(r.capture);
    // Stops the test here if tracks are missing, since the loops below index two segments without
    // checking.
    ASSERT_EQ(r.area->segments.size(), 2u) << c.what;
    EXPECT_EQ(r.area->frameCount, 2) << c.what;
    for (std::size_t s = 0; s < 2; ++s) {
      for (std::size_t f = 0; f < 2; ++f) {
        for (int v = 0; v < 6; ++v) {
          // Exact float equality is intended: another spelling of a number must convert to the
          // very same value.
          EXPECT_EQ(r.area->segments[s].rows[f].values[v],
                    plain.area->segments[s].rows[f].values[v])
              << c.what << " segment " << s << " frame " << f << " value " << v;
        }
      }
    }
  }
}

TEST(BvhReader, NumbersWithoutSpacesExponentsAndLeadingPoints) {
  // The six replaced numbers are the root's channels in the first frame. A minus sign starts a new
  // number in "0.0-7.5" but belongs to the exponent in "9.27476E-16", so splitting at signs has to
  // look at what comes before them.
  const Read r = readText(replaced(TWO_JOINTS, "10 20 30 1 2 3", "0.0-7.5 9.27476E-16 .5 -.25 3"));
  ASSERT_FALSE(r.capture.refused);
  EXPECT_TRUE(r.capture.faults.empty()) << faultCodes(r.capture);
  const FrameRow& row = r.area->segments[0].rows[0];
  EXPECT_EQ(row.values[0], 0.0f);
  EXPECT_EQ(row.values[1], -7.5f);
  EXPECT_EQ(row.values[2], 9.27476E-16f);
  EXPECT_EQ(row.values[5], 0.5f);  // Zrotation, listed first
  EXPECT_EQ(row.values[3], -0.25f);
}

// Per-joint orders, channel counts that differ, joints named like End, several roots.
TEST(BvhReader, MixedOrdersChannelCountsAndRoots) {
  // The frame line is shared out in the order the joints appear: 3 values for A, 6 for LegEnd, 1
  // for EndEffector, 0 for Fixed and 2 for B, 12 in total. LegEnd and EndEffector contain the word
  // End in their names and must still be read as joints rather than as End Sites.
  const std::string text =
      "HIERARCHY\nROOT A\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Yrotation Xrotation\n"
      " JOINT LegEnd\n {\n  OFFSET 1 0 0\n  CHANNELS 6 Xposition Yposition Zposition Zrotation "
      "Xrotation Yrotation\n  End Site\n  {\n   OFFSET 1 0 0\n  }\n }\n"
      " JOINT EndEffector\n {\n  OFFSET 0 1 0\n  CHANNELS 1 Xrotation\n }\n"
      " JOINT Fixed\n {\n  OFFSET 0 0 1\n  CHANNELS 0\n }\n}\n"
      "ROOT B\n{\n OFFSET 9 9 9\n CHANNELS 2 Yposition Yrotation\n}\n"
      "MOTION\nFrames: 1\nFrame Time: 0.04\n"
      "1 2 3  4 5 6 7 8 9  10  11 12\n";
  const Read r = readText(text);
  ASSERT_FALSE(r.capture.refused) << faultCodes(r.capture);
  ASSERT_EQ(r.capture.joints.size(), 5u);
  EXPECT_EQ(r.capture.joints[1].name, "LegEnd");
  EXPECT_EQ(r.capture.joints[2].name, "EndEffector");
  // Fixed opens after EndEffector's block has closed, so its parent is A again. B starts a second
  // hierarchy and has the parent -1.
  EXPECT_EQ(r.capture.joints[3].parent, 0);
  EXPECT_EQ(r.capture.joints[4].parent, -1);
  EXPECT_EQ(r.capture.valuesPerFrame, 12);
  // The joint without channels has no track, and the check says so.
  ASSERT_EQ(r.area->segments.size(), 4u);
  // Track and joint indexes part ways here: Fixed gets no track, so B is joint 4 but segment 3.
  EXPECT_EQ(r.area->segments[3].name, "B");
  ASSERT_NE(faultOf(r.capture, "bvh-no-channels"), nullptr);
  EXPECT_EQ(faultOf(r.capture, "bvh-no-channels")->level, BVH_NOTE);
  // Where a joint lists a single rotation, the expected order puts that axis first and the others
  // after it in X, Y, Z sequence: Xrotation gives XYZ, Yrotation gives YXZ.
  const char* orders[4] = {"ZYX", "ZXY", "XYZ", "YXZ"};
  for (int s = 0; s < 4; ++s)
    EXPECT_STREQ(HTR_ROTATION_ORDERS[htrTrackRotationOrder(*r.area, s)].name, orders[s]) << s;
  // Channels a joint does not list stay 0. B, with Yposition and Yrotation, takes 11 and 12 from
  // the line into slots 1 and 4.
  const float expected[4][6] = {
      {0, 0, 0, 3, 2, 1}, {4, 5, 6, 8, 9, 7}, {0, 0, 0, 10, 0, 0}, {0, 11, 0, 0, 12, 0}};
  for (int s = 0; s < 4; ++s)
    for (int v = 0; v < 6; ++v)
      EXPECT_EQ(r.area->segments[static_cast<std::size_t>(s)].rows[0].values[v], expected[s][v])
          << s << " " << v;
}

// Faults that refuse the capture, each with its code and line.
TEST(BvhReader, RefusalsNameTheirCauseAndLine) {
  struct Case {
    const char* code;
    std::string text;
    int line;
  };
  const std::vector<Case> cases = {
      {"bvh-empty-hierarchy", "HIERARCHY\nMOTION\nFrames: 0\nFrame Time: 0.1\n", 2},
      {"bvh-empty-hierarchy", "HIERARCHY", 0},
      {"bvh-unknown-channel",
       replaced(TWO_JOINTS, "Yrotation Xrotation Zrotation", "Yrotation Wrotation Zrotation"), 9},
      {"bvh-bad-channels", replaced(TWO_JOINTS, "CHANNELS 3 Y", "CHANNELS 4 Y"), 9},
      {"bvh-bad-channels",
       replaced(TWO_JOINTS, "Yrotation Xrotation Zrotation", "Yrotation Xrotation Yrotation"), 9},
      {"bvh-structure", replaced(TWO_JOINTS, "  }\n}\nMOTION", "  }\nMOTION"), 15},
      {"bvh-structure", replaced(TWO_JOINTS, "OFFSET 0 5 0", "OFFSET 0 5"), 8},
      {"bvh-structure", replaced(TWO_JOINTS, "ROOT Hips\n{", "ROOT Hips\n}"), 3},
      {"bvh-no-motion", TWO_JOINTS.substr(0, TWO_JOINTS.find("MOTION")), 0},
  };
  for (const Case& c : cases) {
    const Read r = readText(c.text);
    EXPECT_TRUE(r.capture.refused) << c.code;
    ASSERT_FALSE(r.capture.faults.empty()) << c.code;
    EXPECT_EQ(r.capture.faults.front().code, c.code) << c.text;
    EXPECT_EQ(r.capture.faults.front().level, BVH_REFUSAL) << c.code;
    EXPECT_EQ(r.capture.faults.front().line, c.line)
        << c.code << ": " << r.capture.faults.front().message;
    // A refused capture leaves no partial result in the area: neither tracks nor a frame count.
    EXPECT_TRUE(r.area->segments.empty()) << c.code;
    EXPECT_EQ(r.area->frameCount, 0) << c.code;
  }
}

TEST(BvhReader, DeepNestingIsRefusedByTheJointsName) {
  std::string text = "HIERARCHY\nROOT J0\n{\nOFFSET 0 0 0\nCHANNELS 1 Xrotation\n";
  // Must stay above BVH_MAX_DEPTH, otherwise the joint named in the expected message would not
  // exist in the text.
  const int depth = 10000;
  for (int j = 1; j < depth; ++j)
    text += "JOINT J" + std::to_string(j) + "\n{\nOFFSET 0 1 0\nCHANNELS 1 Xrotation\n";
  for (int j = 0; j < depth; ++j) text += "}\n";
  text += "MOTION\nFrames: 1\nFrame Time: 1\n0\n";
  const Read r = readText(text);
  ASSERT_TRUE(r.capture.refused);
  EXPECT_EQ(r.capture.faults.front().code, "bvh-too-deep");
  // Joints are numbered from J0 at the root, so the joint named J followed by the limit is the
  // first one refused. The quotes are part of the searched text, so a longer number that starts
  // with the same digits cannot match.
  const std::string name = "\"J" + std::to_string(BVH_MAX_DEPTH) + "\"";
  EXPECT_NE(r.capture.faults.front().message.find(name), std::string::npos)
      << r.capture.faults.front().message;
  EXPECT_TRUE(r.area->segments.empty());
}

// Frame lines against the channels and the declared count: converted as far
// as they go, each fault counted once with its first line.
TEST(BvhReader, FrameFaultsAreWarnedAndReadAsFarAsTheyGo) {
  struct Case {
    const char* what;
    std::string text;
    const char* code;
    int line;
    long long count;
    int frames;
  };
  const std::string head = TWO_JOINTS.substr(0, TWO_JOINTS.find("Frames:"));
  const std::string rest = "Frame Time: 0.1\n";
  const std::string row = "1 2 3 4 5 6 7 8 9\n";
  const std::vector<Case> cases = {
      {"huge declared count", head + "Frames: 2147483647\n" + rest + row + row + row,
       "bvh-frame-count", 17, 1, 3},
      {"fewer declared", head + "Frames: 1\n" + rest + row + row, "bvh-frame-count", 17, 1, 1},
      {"no Frames line", head + rest + row + row, "bvh-frame-count", 0, 1, 2},
      {"short and long lines",
       head + "Frames: 3\n" + rest + "1 2\n" + row + "1 2 3 4 5 6 7 8 9 10\n", "bvh-frame-values",
       19, 2, 3},
      {"a word that is no number", head + "Frames: 1\n" + rest + "1 2 x 4 5 6 7 8 nan\n",
       "bvh-not-a-number", 19, 2, 1},
      {"no Frame Time", head + "Frames: 1\n" + row, "bvh-frame-time", 18, 1, 1},
      {"zero Frame Time", head + "Frames: 1\nFrame Time: 0\n" + row, "bvh-frame-time", 18, 1, 1},
  };
  for (const Case& c : cases) {
    const Read r = readText(c.text);
    ASSERT_FALSE(r.capture.refused) << c.what << ": " << faultCodes(r.capture);
    const BvhFault* fault = faultOf(r.capture, c.code);
    ASSERT_NE(fault, nullptr) << c.what << ": " << faultCodes(r.capture);
    EXPECT_EQ(fault->level, BVH_WARNING) << c.what;
    EXPECT_EQ(fault->line, c.line) << c.what << ": " << fault->message;
    EXPECT_EQ(fault->count, c.count) << c.what;
    EXPECT_EQ(r.area->frameCount, c.frames) << c.what;
    // No case has more than three frame lines, so a huge declared count must not add rows that the
    // text does not hold.
    EXPECT_LE(r.area->segments[0].rows.size(), 3u) << c.what;
  }
  // A short line gives the values it has, the rest 0.
  const Read r = readText(cases[3].text);
  EXPECT_EQ(r.area->segments[0].rows[0].values[1], 2.0f);
  EXPECT_EQ(r.area->segments[0].rows[0].values[2], 0.0f);
}

// Position channels that repeat the OFFSETs are the check's rows-hold-pose
// (bvh_check_test.cpp); the reader says which axes a joint's rows give.
TEST(BvhReader, EachTrackSaysWhichTranslationAxesItGives) {
  const Read r = readText(
      "HIERARCHY\nROOT R\n{\nOFFSET 0 0 0\nCHANNELS 6 Xposition Yposition Zposition Zrotation "
      "Xrotation Yrotation\nJOINT C\n{\nOFFSET 0 5 0\nCHANNELS 2 Yposition Xrotation\n"
      "JOINT D\n{\nOFFSET 0 5 0\nCHANNELS 1 Zrotation\n}\n}\n}\nMOTION\nFrames: 1\n"
      "Frame Time: 0.1\n1 2 3 0 0 0 5 0 0\n");
  ASSERT_EQ(r.area->segments.size(), 3u);
  // The axes are bit flags: all three position channels give 7, Yposition alone gives 2, and a
  // joint with rotations only gives 0.
  EXPECT_EQ(r.area->segments[0].translationAxes, 7);
  EXPECT_EQ(r.area->segments[1].translationAxes, 2);
  EXPECT_EQ(r.area->segments[2].translationAxes, 0);
}

// Byte-order mark, leading white space and letter case are ignored, but the first word must match
// in full: HIERARCHYX fails, and so does a text in which the keyword comes second.
TEST(BvhReader, RecognisedByItsFirstWord) {
  EXPECT_TRUE(bvhIsCapture("HIERARCHY\nROOT"));
  EXPECT_TRUE(bvhIsCapture("\xEF\xBB\xBF  hierarchy"));
  EXPECT_TRUE(bvhIsCapture("\r\n\tHierarchy\r"));
  EXPECT_FALSE(bvhIsCapture("[Header]\nHIERARCHY"));
  EXPECT_FALSE(bvhIsCapture("HIERARCHYX"));
  EXPECT_FALSE(bvhIsCapture(""));
  testing::ScratchDir scratch;
  // The .htr extension is deliberate: a capture is recognised by its content, not by its file
  // name. A path that cannot be opened gives false.
  const std::string named = testing::prefixOf(scratch) + "capture.htr";
  testing::writeFile(named, TWO_JOINTS);
  EXPECT_TRUE(bvhFileIsCapture(named.c_str()));
  EXPECT_FALSE(bvhFileIsCapture((testing::prefixOf(scratch) + "absent").c_str()));
}

// The file read a block at a time gives what the text gives, also when a
// CRLF or a number straddles two blocks.
TEST(BvhReader, FileReadInBlocksReadsAsTheText) {
  const std::string head = TWO_JOINTS.substr(0, TWO_JOINTS.find("Frames:"));
  std::string body;
  int frames = 0;
  // The position the shifted texts below are lined up with, 1 MiB. If the reader's block size
  // changes, this must change with it, or the CRLF and the number no longer straddle a boundary
  // and the test checks less than it says.
  const std::size_t block = std::size_t{1} << 20;
  while (body.size() < block + 4096) {
    // The first number varies from frame to frame, so rows taken from the wrong line show up in
    // the comparison.
    body += std::to_string(frames % 97) + ".125 2 3 4 5 6 7 8 9\r\n";
    ++frames;
  }
  const std::string text =
      head + "Frames: " + std::to_string(frames) + "\nFrame Time: 0.01\n" + body;
  testing::ScratchDir scratch;
  for (const bool crlf : {true, false}) {
    // Spaces put a CRLF's CR last in the first block, or a number across the two.
    std::string shifted = text;
    const std::size_t at =
        crlf ? shifted.find('\r', block - 64) : shifted.rfind('\n', block - 64) + 1;
    // With at as the CR's index, block - 1 - at spaces move it to the last byte of the first block
    // and its LF to the start of the next. In the other case the spaces go before a frame line,
    // whose first number then starts three bytes before the boundary: "12.125" is split into "12."
    // and "125". Lines are far shorter than the 64 bytes of slack, so neither subtraction can go
    // below zero.
    shifted.insert(at, std::string(crlf ? block - 1 - at : block - 3 - at, ' '));
    const std::size_t shift = crlf ? 0 : 1;
    const std::string path = testing::prefixOf(scratch) + "big.bvh";
    testing::writeFile(path, shifted);
    const Read fromText = readText(shifted);
    // Rows kept in memory, and left in the file (read again through RowSource).
    for (const std::size_t streamBytes : {std::size_t{1} << 40, std::size_t{1}}) {
      Read fromFile;
      ASSERT_EQ(bvhReadFile(path.c_str(), fromFile.area.get(), &fromFile.capture, streamBytes), 1);
      EXPECT_EQ(faultCodes(fromFile.capture), faultCodes(fromText.capture)) << shift;
      ASSERT_EQ(fromFile.area->segments.size(), 2u);
      EXPECT_EQ(fromFile.area->frameCount, frames);
      // An empty string means the two areas and their notes agree; otherwise the text tells the
      // difference.
      EXPECT_EQ(testing::streamedDifference(*fromText.area, &fromText.capture.notes, *fromFile.area,
                                            &fromFile.capture.notes),
                "")
          << shift << " " << streamBytes;
    }
  }
  WorkArea area;
  BvhCapture capture;
  // A failed open returns 0, against 1 for a read that went through, and the system's error number
  // is left in readError.
  EXPECT_EQ(bvhReadFile((testing::prefixOf(scratch) + "absent.bvh").c_str(), &area, &capture), 0);
  EXPECT_EQ(area.readError, ENOENT);
}

// Rows left in the file read back as the text gives them, whatever the line
// ends, spacing, faults and width of the frame lines; a frame line changed
// since is refused with EIO, not read otherwise.
TEST(BvhReader, RowsLeftInTheFileReadBackAsTheTextGivesThem) {
  // A root with six channels and 23 joints with three: 75 values a line, the
  // last joints' found again from a mark.
  std::string wide =
      "HIERARCHY\nROOT R\n{\nOFFSET 0 0 0\n"
      "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  for (int j = 1; j <= 23; ++j)
    wide += "JOINT J" + std::to_string(j) +
            "\n{\nOFFSET 0 1 0\nCHANNELS 3 Xrotation Yrotation "
            "Zrotation\n";
  for (int j = 0; j <= 23; ++j) wide += "}\n";
  wide += "MOTION\nFrames: 4\nFrame Time: 0.01\n";
  std::string line;
  // Values follow v * 7 % 13, giving 0.25 7.25 1.25 8.25 and so on, repeating every 13. Neighbours
  // differ, so a value taken from the wrong column is likely to be noticed, and "0.25 7.25" occurs
  // at columns 0, 13, 26, 39, 52 and 65.
  for (int v = 0; v < 75; ++v) line += (v ? " " : "") + std::to_string(v * 7 % 13) + ".25";
  // Four frames: a plain line, the same with tabs, half a line after a blank one, and a full line
  // with two values too many.
  const std::string wideText = wide + line + "\n" + replaced(line, " ", "\t") + "\n\n" +
                               line.substr(0, line.size() / 2) + "\n" + line + " 9999999 5\n";
  struct Case {
    const char* what;
    std::string text;
  };
  // In "1e400-.5e-3" the first number is beyond the range of a double and the second starts at its
  // sign. The NUL string is built with an explicit length of 6, because a plain literal would end
  // at the NUL.
  const std::vector<Case> cases = {
      {"plain", TWO_JOINTS},
      {"CRLF", replaced(TWO_JOINTS, "\n", "\r\n")},
      {"CR only", replaced(TWO_JOINTS, "\n", "\r")},
      {"no last line end", TWO_JOINTS.substr(0, TWO_JOINTS.size() - 1)},
      {"numbers touching and not numbers",
       replaced(TWO_JOINTS, "11 21 31 7", "0.0-7.5 x9 1e400-.5e-3")},
      {"fewer declared", replaced(TWO_JOINTS, "Frames: 2", "Frames: 1")},
      {"a NUL", replaced(TWO_JOINTS, "11 21", std::string("11\0 21", 6))},
      {"wide lines, short, long, blank, tabs, missing marker", wideText},
  };
  testing::ScratchDir scratch;
  const std::string path = testing::prefixOf(scratch) + "left.bvh";
  for (const Case& c : cases) {
    testing::writeFile(path, c.text);
    const Read fromText = readText(c.text);
    Read left;
    ASSERT_EQ(bvhReadFile(path.c_str(), left.area.get(), &left.capture, 1), 1) << c.what;
    ASSERT_TRUE(left.area->source.open()) << c.what;
    EXPECT_EQ(faultCodes(left.capture), faultCodes(fromText.capture)) << c.what;
    // Empty rows prove that the comparison below really fetches the values from the file.
    for (const SegmentTrack& track : left.area->segments) EXPECT_TRUE(track.rows.empty()) << c.what;
    EXPECT_EQ(testing::streamedDifference(*fromText.area, &fromText.capture.notes, *left.area,
                                          &left.capture.notes),
              "")
        << c.what;
  }
  // The file changed under the area: its frame lines no longer lie where they
  // did, or lie there the same size, times put back, with other bytes: in the
  // joint's own values, in another joint's on its line, two values swapped.
  struct Change {
    const char* what;
    std::string now;
    int segment;
  };
  // Segment 0 owns columns 0 to 5 and segment 5 owns columns 18 to 20. The edits touch columns 0
  // and 1, 13 and 14 and so on, so segment 5's own values never change, yet its read must fail
  // because its line did. The swap keeps the same bytes in another order, which a plain sum would
  // not notice.
  const std::vector<Change> changes = {
      {"a frame line longer", replaced(wideText, "0.25 7.25", "0.25 17.25"), 5},
      {"the joint's own value, the same size", replaced(wideText, "0.25 7.25", "0.25 8.25"), 0},
      {"another joint's value, the same size", replaced(wideText, "0.25 7.25", "0.25 8.25"), 5},
      {"two values swapped", replaced(wideText, "0.25 7.25", "7.25 0.25"), 0},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    testing::writeFile(path, wideText);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    Read left;
    ASSERT_EQ(bvhReadFile(path.c_str(), left.area.get(), &left.capture, 1), 1);
    HtrRows rows;
    // This read must succeed before the file is touched, so the EIO further down can only come
    // from the change.
    ASSERT_EQ(htrReadRows(left.area.get(), nullptr, change.segment, 0, 4, &rows), 0);
    testing::writeFile(path, change.now);  // the same file, written over in place
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // With access and modification times restored, and the size equal in three of the four cases,
    // only the content of the frame lines can reveal the change.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(htrReadRows(left.area.get(), nullptr, change.segment, 0, 4, &rows), EIO);
    // A frame the same-size change missed (its tabbed line) still reads.
    if (change.now.size() == wideText.size()) {
      // Frame 1 is the tabbed line. The replaced text contains a space and so never matches there,
      // and with the size unchanged the line also lies where it did.
      EXPECT_EQ(htrReadRows(left.area.get(), nullptr, change.segment, 1, 1, &rows), 0);
    }
  }
}

TEST(BvhReader, NulEndsTheText) {
  std::string text = TWO_JOINTS;
  // The NUL goes right before the second frame line, so one frame is left although two are
  // declared. It is built by length, since "\0" as a literal would insert nothing.
  text.insert(text.find("11 21"), std::string(1, '\0'));
  const Read r = readText(text);
  EXPECT_TRUE(r.area->cutAtNul);
  EXPECT_EQ(r.area->segments[0].rows.size(), 1u);
  EXPECT_EQ(r.area->frameCount, 1);
}

TEST(BvhReader, PublicSamplesReadWithoutFaults) {
  const std::string dir = testing::bvhSamplesDir();
  const char* names[] = {"example.bvh", "sinusoidal.bvh", "test_freebvh.bvh"};
  for (const char* name : names) {
    const std::string path = dir + "/" + name;
    // The samples are optional: the first one missing skips the rest of the test instead of
    // failing it.
    if (!testing::fileExists(path)) GTEST_SKIP() << "no BVH samples at " << dir;
    Read r;
    ASSERT_TRUE(bvhFileIsCapture(path.c_str())) << name;
    ASSERT_EQ(bvhReadFile(path.c_str(), r.area.get(), &r.capture), 1) << name;
    EXPECT_FALSE(r.capture.refused) << name << ": " << faultCodes(r.capture);
    // Notes are accepted in these files; a warning or a refusal is not.
    for (const BvhFault& fault : r.capture.faults)
      EXPECT_NE(fault.level, BVH_WARNING) << name << ": " << fault.message;
    EXPECT_GT(r.area->frameCount, 0) << name;
    EXPECT_FALSE(r.area->segments.empty()) << name;
  }
}

}  // namespace
}  // namespace pellmora

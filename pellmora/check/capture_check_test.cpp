/*
 * Runs small made-up captures through the capture check and holds the reports against hand-written
 * findings, a plain recount of the written keys, the viewer's skeleton reader and the files a
 * conversion leaves on disk. The captures are joined from shared pieces of text, and the table
 * built from them feeds three tests: as text in memory, as a file beside a full conversion, and as
 * a loaded work area beside a separate scan. Expected line numbers rest on how many lines the
 * pieces have, so a line added to a piece shifts them. Findings are looked up as pointers into a
 * report, which must therefore outlive the lookup.
 */
#include "pellmora/check/capture_check.h"
#include "pellmora/check/check_output.h"
#include "pellmora/convert/capture_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <cmath>
#include <numbers>
#include <random>

#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/module/activation.h"
#include "pellmora/run/file_check.h"
#include "pellmora/testing/host_fakes/fake_services.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/skeleton_text.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

// Keeps the report's order and its repeats, so a comparison with an expected list also fails on a
// finding out of place or given twice.
std::vector<std::string> codesOf(const CaptureReport& report) {
  std::vector<std::string> codes;
  for (const CaptureFinding& finding : report.findings) codes.push_back(finding.code);
  return codes;
}

// Gives the first finding with the code, or null. The pointer goes into report.findings: keep the
// report in a named variable, since one returned by check() inside the call would be gone by the
// next statement. Where a code occurs twice, as unknown-entry can, the second is not reached.
const CaptureFinding* findingOf(const CaptureReport& report, const std::string& code) {
  for (const CaptureFinding& finding : report.findings)
    if (finding.code == code) return &finding;
  return nullptr;
}

// Passes the size along with the data, so a NUL inside the text reaches the check instead of
// ending the capture here. The thread count is left at its default.
CaptureReport check(const std::string& text) {
  CaptureReport report;
  checkCaptureText(text.data(), text.size(), &report);
  return report;
}

// A capture with nothing to say: two segments, two frames, rate 25, zero base
// positions, small turns.
const std::string HEAD = "[Header]\nNumFrames 2\nDataFrameRate 25\n";
const std::string BASE = "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n";
const std::string SECTION_A = "[A]\n1 10 20 30 5 10 15 1\n2 11 21 31 6 11 16 1\n";
const std::string SECTION_B = "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 -5 -6 41 51 61 1\n";
const std::string CLEAN = HEAD + BASE + SECTION_A + SECTION_B;

// A capture with the complete list of findings it must give, and the details of the one finding it
// is about. With an empty code only the capture and the list count, as the test goes on before it
// looks at the other fields.
struct FindingCase {
  const char* code;  // the finding the capture is made for; "" for none
  std::string capture;
  std::vector<std::string> codes;  // every finding it gives, in order
  int line;
  long long count;
  const char* messagePart;  // a piece of the message that must be there
};

// Each capture departs from the clean one in as little as its finding needs, because the list of
// codes is compared whole and a side effect would show up as one more code. Frame counts are
// raised together with the rows for that reason: the key-rate captures declare 3 frames and give
// both segments a third row, or frame-gap would join the list. The same rate of 50 over only 2
// frames gives no finding, which a case with an empty code pins down.
const FindingCase CASES[] = {
    {"", CLEAN, {}, 0, 0, ""},
    // A BVH capture reads by its first word; this one has nothing to convert.
    {"bvh-no-channels",
     "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n}\nMOTION\nFrames: 2\n0 0 0\n",
     {"bvh-no-channels", "bvh-frame-time", "bvh-frame-values", "bvh-frame-count"},
     2,
     1,
     "no motion file is written"},
    {"not-htr", HEAD + BASE, {"not-htr"}, 0, 0, "no section"},
    {"not-htr", "", {"not-htr"}, 0, 0, "empty"},
    {"no-frame-count",
     "[Header]\n" + BASE + SECTION_A + SECTION_B,
     {"no-frame-count"},
     0,
     0,
     "no NumFrames"},
    {"no-frame-count",
     "[Header]\nNumFrames 0\n" + BASE + SECTION_A + SECTION_B,
     {"no-frame-count"},
     2,
     0,
     "NumFrames is 0"},
    {"too-many-frames",
     "[Header]\nNumFrames 250001\n" + BASE + SECTION_A + SECTION_B,
     {"too-many-frames"},
     2,
     250001,
     "above 250,000"},
    {"undeclared-section",
     HEAD + BASE + SECTION_A + "[C]\n1 7 7 7 7 7 7 1\n" + SECTION_B,
     {"undeclared-section"},
     10,
     1,
     "[C]"},
    {"missing-section",
     HEAD + BASE + "C 0 0 0 0 0 0 1\n" + SECTION_A + SECTION_B,
     {"missing-section"},
     7,
     1,
     "\"C\""},
    {"repeated-section",
     HEAD + BASE + "[A]\n1 10 20 30 5 10 15 1\n" + SECTION_B + "[A]\n2 11 21 31 6 11 16 1\n",
     {"repeated-section"},
     12,
     1,
     "[A]"},
    {"duplicate-name",
     HEAD + BASE + "A 0 0 0 0 0 0 1\n" + SECTION_A + SECTION_B,
     {"duplicate-name"},
     7,
     1,
     "\"A\""},
    {"short-row",
     HEAD + BASE + "[A]\n1 10 20 30 5 10 15 1\n2 11 21\n2 11 21 31 6 11 16 1\n" + SECTION_B,
     {"short-row"},
     9,
     1,
     "fewer than 7"},
    {"long-row",
     HEAD + BASE + "[A]\n1 10 20 30 5 10 15 1 1 1\n2 11 21 31 6 11 16 1 1 1\n" + SECTION_B,
     {"long-row"},
     8,
     2,
     "all 1 (a unit scale): nothing is lost"},
    {"long-row",
     HEAD + BASE + "[A]\n1 10 20 30 5 10 15 1 1 1\n2 11 21 31 6 11 16 1 2 1\n" + SECTION_B,
     {"long-row"},
     8,
     2,
     "1 of them (first on line 9) has words after the rotation other than 1"},
    {"takes",
     HEAD + BASE + SECTION_A + SECTION_B + "[A]\n1 1 1 1 1 1 1 1\n[B]\n1 2 2 2 2 2 2 1\n",
     {"takes"},
     13,
     2,
     "take 1: 2 frames to <segment>.mot, 2: 1 frame to <segment>.take2.mot"},
    {"missing-data",
     HEAD + BASE + SECTION_A + "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 9999999 -6 41 51 61 1\n",
     {"missing-data"},
     12,
     1,
     "1 row holds the missing-data marker"},
    {"missing-data",
     HEAD + BASE + SECTION_A + "[B]\n1 -1 -2 -3 40 50 60 9999999\n2 -4 -5 -6 41 51 61 -9e6\n",
     {"missing-data"},
     11,
     2,
     "1 take of a segment has no good frame"},
    {"header-disagrees",
     "[Header]\nNumSegments 3\nNumFrames 2\nDataFrameRate 25\n" + BASE + SECTION_A + SECTION_B,
     {"header-disagrees"},
     2,
     0,
     "NumSegments is 3 on line 2 but [BasePosition] lists 2 segments"},
    {"header-disagrees",
     HEAD + "[SegmentNames&Hierarchy]\n" + BASE + SECTION_A + SECTION_B,
     {"header-disagrees"},
     4,
     0,
     "is empty"},
    {"frame-gap",
     "[Header]\nNumFrames 3\nDataFrameRate 25\n" + BASE + SECTION_A + SECTION_B,
     {"frame-gap"},
     7,
     2,
     "frame 3"},
    {"rows-beyond-frame-count",
     "[Header]\nNumFrames 1\nDataFrameRate 25\n" + BASE + SECTION_A + SECTION_B,
     {"rows-beyond-frame-count"},
     9,
     2,
     "beyond"},
    {"skipped-rows",
     HEAD + BASE + SECTION_A +
         "[B]\n1 -1 -2 -3 40 50 60 1\n0 9 9 9 9 9 9 1\n"
         "2 -4 -5 -6 41 51 61 1\n",
     {"skipped-rows"},
     12,
     1,
     "1 to 250,000"},
    {"file-name-clash",
     HEAD + "[BasePosition]\na/b 0 0 0 0 0 0 1\na_b 0 0 0 0 0 0 1\n[a/b]\n1 1 1 1 1 1 1 1\n"
            "2 1 1 1 1 1 1 1\n[a_b]\n1 2 2 2 2 2 2 1\n2 2 2 2 2 2 2 1\n",
     {"file-name-clash"},
     10,
     1,
     "a_b.mot"},
    {"truncated", CLEAN + std::string(1, '\0') + "[C] 1 1 1", {"truncated"}, 13, 0, "NUL"},
    {"truncated",
     HEAD + BASE + SECTION_A + "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 -5",
     {"truncated"},
     12,
     0,
     "inside the row"},
    {"key-rate",
     "[Header]\nNumFrames 3\nDataFrameRate 50\n" + BASE + SECTION_A + "3 12 22 32 7 12 17 1\n" +
         SECTION_B + "3 -7 -8 -9 42 52 62 1\n",
     {"key-rate"},
     3,
     0,
     "2 times slower"},
    {"key-rate",
     "[Header]\nNumFrames 3\nDataFrameRate 12.5\n" + BASE + SECTION_A + "3 12 22 32 7 12 17 1\n" +
         SECTION_B + "3 -7 -8 -9 42 52 62 1\n",
     {"key-rate"},
     3,
     0,
     "2 times faster"},
    {"units",
     HEAD + "CalibrationUnits mm\n" + BASE + SECTION_A + SECTION_B,
     {"units"},
     0,
     0,
     "(a size of 1800 mm becomes 0.18); CalibrationUnits mm"},
    {"", "[Header]\nNumFrames 2\nDataFrameRate 50\n" + BASE + SECTION_A + SECTION_B, {}, 0, 0, ""},
    {"base-position",
     HEAD + "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 10 0 0 0 0 1\n" + SECTION_A + SECTION_B,
     {"base-position"},
     6,
     1,
     "\"B\""},
    {"unknown-entry",
     HEAD + "EulerRotationOrder XZZ\n" + BASE + SECTION_A + SECTION_B,
     {"unknown-entry"},
     4,
     1,
     "EulerRotationOrder XZZ on line 4 is not an order the converter knows: it uses ZYX"},
    {"unknown-entry",
     HEAD + "EulerRotationOrder XYZ\nEulerRotationOrder bogus\nEulerRotationOrder Q\n" + BASE +
         SECTION_A + SECTION_B,
     {"unknown-entry"},
     5,
     2,
     "first bogus on line 5: it uses XYZ"},
    {"unknown-entry",
     HEAD + "RotationUnits Grads\n" + BASE + SECTION_A + SECTION_B,
     {"unknown-entry"},
     4,
     1,
     "RotationUnits Grads on line 4 is not a unit the converter knows: it uses Degrees"},
    {"angle-flips",
     HEAD + BASE + "[A]\n1 0 0 0 0 170 0 1\n2 0 0 0 0 -170 0 1\n" + SECTION_B,
     {"angle-flips"},
     0,
     1,
     "\"A\" heading"},
};

// Compares the whole ordered list of codes first, then the line, count, wording and level of the
// finding the case is made for. The other findings of a case, such as the three that follow
// bvh-no-channels, are checked only for their code and for a message that is one non-empty line.
TEST(CaptureCheck, EachCaptureGivesItsFinding) {
  for (const FindingCase& c : CASES) {
    SCOPED_TRACE(std::string(c.code) + ": " + c.capture.substr(0, 60));
    const CaptureReport report = check(c.capture);
    EXPECT_EQ(codesOf(report), c.codes);
    for (const CaptureFinding& finding : report.findings) {
      EXPECT_FALSE(finding.message.empty());
      EXPECT_EQ(finding.message.find('\n'), std::string::npos);
    }
    // A case without a code has no finding to look up, so it ends once the report is known to hold
    // no warning.
    if (*c.code == '\0') {
      EXPECT_FALSE(hasWarnings(report));
      continue;
    }
    const CaptureFinding* finding = findingOf(report, c.code);
    // Has to stop the test rather than note a failure, because the lines below read through the
    // pointer.
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->line, c.line);
    EXPECT_EQ(finding->count, c.count);
    EXPECT_NE(finding->message.find(c.messagePart), std::string::npos) << finding->message;
    // The codes in the table that are notes; a code not listed here is expected to be a warning. A
    // new case for a note needs its code added, or both the level and the hasWarnings expectation
    // below will fail.
    const bool note =
        std::set<std::string>{"takes", "long-row",      "header-disagrees", "key-rate",
                              "units", "base-position", "angle-flips"}
            .count(c.code) == 1;
    EXPECT_EQ(finding->level, note ? FindingLevel::NOTE : FindingLevel::WARNING);
    // Holds for the report as a whole, not just for this finding: a case about a note may give no
    // warning beside it, while a case about a warning may well have notes.
    EXPECT_EQ(hasWarnings(report), !note);
  }
}

// Messages show the capture's words printable and short: a terminal or a
// JSON writer gets one line of valid UTF-8 whatever the capture holds.
TEST(CaptureCheck, MessagesShowWordsPrintably) {
  // Name as the capture holds it, and the same name as a message must quote it. Bytes that do not
  // form valid UTF-8 become one question mark each: the five bytes after the bracket in the
  // invalid name give five. That expected text is written as two literals because two question
  // marks and a bracket in a row would spell a trigraph.
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"plain", "\"plain\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // UTF-8 kept
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"a\x1b[2Jb\x7f", "\"a?[2Jb?\""},  // control characters
      {"\xff\xc3(\xc0\xaf\xed\xa0\x80",
       "\"?"
       "?(?????\""},  // not UTF-8, overlong, surrogate
      {std::string(100, 'n'), "\"" + std::string(60, 'n') + "...\""},
  };
  // Declares the name in the base position and gives it no section, so the missing-section finding
  // has to quote it. Of the name with 100 letters the message keeps the first 60 and adds three
  // dots.
  for (const auto& c : cases) {
    std::string capture = HEAD + BASE;
    capture += c.name;
    capture += " 0 0 0 0 0 0 1\n";
    capture += SECTION_A;
    capture += SECTION_B;
    const CaptureReport report = check(capture);
    const CaptureFinding* missing = findingOf(report, "missing-section");
    ASSERT_NE(missing, nullptr) << c.shown;
    EXPECT_NE(missing->message.find("first " + c.shown + " "), std::string::npos)
        << missing->message;
  }
}

// Two things here are easy to mix up: segments come in the order of their sections, so a:b is
// first although A is declared first, and a colon in a name turns into an underscore in the file
// name.
TEST(CaptureCheck, HeaderEntriesAndSegments) {
  const CaptureReport report = check(
      "[Header]\nNumFrames 3\nDataFrameRate 29.97\nEulerRotationOrder xyz\nRotationUnits "
      "Radians\nCalibrationUnits dm\nScaleFactor 1.5\n[BasePosition]\nA 0 0 0 0 0 0 1\n"
      "a:b 0 0 0 0 0 0 1\n[a:b]\n0 1 1 1 0 0 0 1\n2 1 1 1 0 0 0 1\n[A]\n1 1 1 1 0 0 0 1\n");
  EXPECT_TRUE(report.hasNumFrames);
  EXPECT_EQ(report.numFrames, 3);
  EXPECT_TRUE(report.hasDataFrameRate);
  // An exact comparison of doubles, which holds only while the scan turns 29.97 into the same
  // nearest double the compiler picks for the literal.
  EXPECT_EQ(report.dataFrameRate, 29.97);
  EXPECT_EQ(report.eulerRotationOrder, "xyz");
  EXPECT_EQ(report.rotationUnits, "Radians");
  EXPECT_EQ(report.calibrationUnits, "dm");
  EXPECT_TRUE(report.hasScaleFactor);
  EXPECT_EQ(report.scaleFactor, 1.5);
  // The first section starts at frame 0, so key 0 is frame 0 instead of the default 1. Compare the
  // skipped-rows case, where a 0 that comes after a row of frame 1 is left out as outside the
  // range.
  EXPECT_EQ(report.frameBase, 0);
  ASSERT_EQ(report.segments.size(), 2u);
  EXPECT_EQ(report.segments[0].name, "a:b");  // the order of first sections
  EXPECT_EQ(report.segments[0].fileName, "a_b.mot");
  EXPECT_EQ(report.segments[0].rows, 2);
  EXPECT_EQ(report.segments[0].firstFrame, 0);
  // The two rows are frames 0 and 2. The last frame comes from the frame numbers and not from the
  // number of rows, so the gap at frame 1 does not lower it.
  EXPECT_EQ(report.segments[0].lastFrame, 2);
  EXPECT_EQ(report.segments[1].name, "A");
  EXPECT_EQ(report.segments[1].rows, 1);
  EXPECT_EQ(report.segments[1].firstFrame, 1);

  // An entry whose value is no number, and one with no value, count as absent. A header without
  // sections still gives a filled report, with an empty list of segments.
  const CaptureReport bare = check("[Header]\nDataFrameRate fast\nScaleFactor\n");
  EXPECT_FALSE(bare.hasNumFrames);
  EXPECT_FALSE(bare.hasDataFrameRate);
  EXPECT_FALSE(bare.hasScaleFactor);
  EXPECT_TRUE(bare.eulerRotationOrder.empty());
  EXPECT_TRUE(bare.segments.empty());
}

// The report says which order and unit the conversion uses, beside the
// values as written: the last value the converter knows, else the default.
TEST(CaptureCheck, RotationEntriesTheConversionUses) {
  // The value as written is the last one in the header, known or not; the value used is the last
  // one the converter knows. With XYZ followed by bogus the report shows bogus as written and XYZ
  // as used.
  const struct {
    const char* header;
    const char* order;  // as written; then the one used
    const char* usedOrder;
    const char* units;
    const char* usedUnits;
    // In report order, so an unknown rotation order comes before an unknown unit even though both
    // carry the same code.
    std::vector<std::string> warnings;
  } cases[] = {
      {"", "", "ZYX", "", "Degrees", {}},
      {"EulerRotationOrder xzy\nRotationUnits radians\n", "xzy", "XZY", "radians", "Radians", {}},
      {"EulerRotationOrder XYZ\nEulerRotationOrder bogus\n",
       "bogus",
       "XYZ",
       "",
       "Degrees",
       {"unknown-entry"}},
      {"RotationUnits Radians\nRotationUnits Grads\n",
       "",
       "ZYX",
       "Grads",
       "Radians",
       {"unknown-entry"}},
      {"EulerRotationOrder XZZ\nRotationUnits Turns\n",
       "XZZ",
       "ZYX",
       "Turns",
       "Degrees",
       {"unknown-entry", "unknown-entry"}},
  };
  for (const auto& c : cases) {
    std::string text = HEAD;
    text += c.header;
    text += BASE;
    text += SECTION_A;
    text += SECTION_B;
    const CaptureReport report = check(text);
    EXPECT_EQ(report.eulerRotationOrder, c.order) << c.header;
    EXPECT_EQ(report.effectiveEulerRotationOrder, c.usedOrder) << c.header;
    EXPECT_EQ(report.rotationUnits, c.units) << c.header;
    EXPECT_EQ(report.effectiveRotationUnits, c.usedUnits) << c.header;
    std::vector<std::string> warnings;
    // Notes are left out, so the comparison rests only on the warnings about the entries.
    for (const CaptureFinding& f : report.findings)
      if (f.level == FindingLevel::WARNING) warnings.push_back(f.code);
    EXPECT_EQ(warnings, c.warnings) << c.header;
    // What the converter's own scan keeps.
    WorkArea area;
    area.text.assign(text.begin(), text.end());
    // A second scan of the same text that does not pass through the report. Turning the report's
    // names back into the scan's values shows that they are spelt so the converter's own lookups
    // accept them, and that both sides settled on the same order and unit.
    htrScan(&area);
    EXPECT_EQ(htrRotationOrderIndex(report.effectiveEulerRotationOrder), area.rotationOrder);
    EXPECT_EQ(htrRotationUnitsValue(report.effectiveRotationUnits), area.rotationUnits);
  }
}

// Rows that repeat their base pose on the first frame hold the whole pose: noted, and
// the base-position note says the rows already hold it. True changes from the base, a
// minority of repeats, and a zero base are not.
TEST(CaptureCheck, RowsThatRepeatTheirBaseHoldTheWholePose) {
  const std::string base =
      "[BasePosition]\nA 0 950 0 0 0 0 1\nB 0 389 12.5 90 0 -45 1\nC 5 0 0 0 10 0 1\n";
  const struct {
    const char* what;
    std::string capture;
    // The two tolerance cases bracket the limits. A translation off by 0.0009 and an angle off by
    // 0.0005 still count as repeats, while 0.002 and 0.01 do not. In the second of them only C
    // still matches, one of three, so the pose is not reported.
    bool holdsPose;
  } cases[] = {
      {"every row its base",
       base + "[A]\n1 0 950 0 0 0 0 1\n2 0 965 0 0 0 0 1\n[B]\n"
              "1 0 389 12.5 90 0 -45 1\n[C]\n1 5 0 0 0 10 0 1\n",
       true},
      {"two of three, within the tolerance",
       base + "[A]\n1 0.0004 950.0009 0 0 0 0.0005 1\n[B]\n1 0 389 12.5 90 0 -45 1\n"
              "[C]\n1 0 0 0 0 0 0 1\n",
       true},
      {"changes from the base",
       base + "[A]\n1 0 15 0 0 0 0 1\n[B]\n1 0 0 0 0 0 0 1\n"
              "[C]\n1 0 0 0 5 0 0 1\n",
       false},
      {"one of three",
       base + "[A]\n1 0 950 0 0 0 0 1\n[B]\n1 0 0 0 0 0 0 1\n"
              "[C]\n1 0 0 0 0 0 0 1\n",
       false},
      {"just beyond the tolerance",
       base + "[A]\n1 0 950.002 0 0 0 0 1\n[B]\n1 0 389 12.5 90 0 -44.99 1\n"
              "[C]\n1 5 0 0 0 10 0 1\n",
       false},
      {"zero bases", "[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 0 0 0 0 0 0 1\n", false},
  };
  for (const auto& c : cases) {
    const CaptureReport report = check("[Header]\nNumFrames 2\nDataFrameRate 25\n" + c.capture);
    const CaptureFinding* held = findingOf(report, "rows-hold-pose");
    // Only this finding and base-position are looked at. The captures declare 2 frames but mostly
    // give one row to a segment, so the reports also hold findings about gaps, which do not matter
    // here.
    EXPECT_EQ(held != nullptr, c.holdsPose) << c.what;
    if (held) {
      EXPECT_EQ(held->level, FindingLevel::NOTE) << c.what;
      EXPECT_NE(held->message.find("would double the skeleton"), std::string::npos) << c.what;
      EXPECT_NE(held->message.find("first \"A\" (base on line 5)"), std::string::npos)
          << held->message;
    }
    const CaptureFinding* based = findingOf(report, "base-position");
    // The note is missing for a base of zeros, so its wording is checked only where it exists. It
    // may say that the rows already hold the base exactly when rows-hold-pose was found.
    if (based) {
      EXPECT_EQ(based->message.find("already hold") != std::string::npos, c.holdsPose) << c.what;
    }
  }
}

// The files the check names are the files the conversion writes.
// The viewer draws with the header entries this report gives: the same entry
// wins (the last, in any letter case, outside the base position
// and the segments' sections), and a number is one only as a whole word.
TEST(CaptureCheck, HeaderEntriesAreTheViewersToo) {
  // An unusable last entry does not fall back to an earlier good one: 30 followed by fast gives a
  // rate of 0, and a scale of 2 followed by -1 gives 1. This differs from the rotation order,
  // where the last known value wins. A value may stand on the line after its entry, while 60Hz,
  // +-2, 0x10 and the overflowing 1e999 do not count as numbers.
  const struct {
    const char* header;
    double frameRate;  // the viewer's value: 0 when none is usable
    double scaleFactor;
    const char* units;
  } cases[] = {
      {"DataFrameRate 30\nScaleFactor 2\nCalibrationUnits cm\n", 30, 2, "cm"},
      {"DataFrameRate 30\nDataFrameRate 60\nScaleFactor 2\nScaleFactor 4\n", 60, 4, "mm"},
      {"DataFrameRate 30\nDataFrameRate fast\nScaleFactor 2\nScaleFactor -1\n", 0, 1, "mm"},
      {"dataframerate 30\nSCALEFACTOR 2\ncalibrationunits cm\n", 30, 2, "cm"},
      {"DataFrameRate 60Hz\nScaleFactor +-2\n", 0, 1, "mm"},
      {"DataFrameRate\n48 # on the next line\nScaleFactor 0x10\n", 48, 1, "mm"},
      {"Take 1 DataFrameRate 24 ScaleFactor 1e999\n", 24, 1, "mm"},
      {"DataFrameRate [BasePosition]\n", 0, 1, "mm"},
  };
  for (const auto& c : cases) {
    // Entries in a segment's section are rows, not entries.
    const std::string text = std::string("[Header]\nNumFrames 1\nEulerRotationOrder XYZ\n") +
                             c.header +
                             "[SegmentNames&Hierarchy]\nA GLOBAL\n[BasePosition]\n"
                             "A 0 0 0 0 0 0 1\n[A]\n0 0 0 0 0 0 0 1\nDataFrameRate 99\n"
                             "ScaleFactor 99\nCalibrationUnits km\n";
    // The text ends with a rate, a scale and a unit inside the section of A. If either reader took
    // them for header entries, 99 or km would replace the expected values.
    const CaptureReport report = check(text);
    HtrSkeleton skeleton;
    std::string error;
    ASSERT_EQ(testing::readSkeletonText(text, &skeleton, &error), HTR_SKELETON_OK) << error;
    // The viewer is first held to the table itself, so the comparison with the report further down
    // cannot pass merely because both readers went wrong in the same way.
    EXPECT_EQ(skeleton.frameRate, c.frameRate) << c.header;
    EXPECT_EQ(skeleton.scaleFactor, c.scaleFactor) << c.header;
    EXPECT_EQ(skeleton.calibrationUnits, c.units) << c.header;

    // The report may hold a number the viewer will not draw with, such as a scale of -1, so the
    // viewer's rule is applied to it here: only a value above zero counts, else the rate is 0 and
    // the scale 1.
    const bool rate = report.hasDataFrameRate && report.dataFrameRate > 0.0;
    EXPECT_EQ(skeleton.frameRate, rate ? report.dataFrameRate : 0.0) << c.header;
    const bool scale = report.hasScaleFactor && report.scaleFactor > 0.0;
    EXPECT_EQ(skeleton.scaleFactor, scale ? report.scaleFactor : 1.0) << c.header;
    // Units are compared as text, with mm standing in where the report has none.
    EXPECT_EQ(skeleton.calibrationUnits,
              report.calibrationUnits.empty() ? "mm" : report.calibrationUnits)
        << c.header;
    EXPECT_EQ(htrRotationOrderIndex(report.eulerRotationOrder), htrRotationOrderIndex("XYZ"));
  }
}

// Puts each capture of the table on disk, checks it as a file, then runs the converter on it
// through the fake services and compares the directory it leaves with the names in the report.
TEST(CaptureCheck, SegmentsAreTheFilesTheConversionWrites) {
  testing::ScratchDir input;
  for (const FindingCase& c : CASES) {
    SCOPED_TRACE(std::string(c.code) + ": " + c.capture.substr(0, 60));
    // A new output directory for each case, since a motion file left by an earlier capture would
    // count as written by this one. The input lives in a directory of its own, so the capture is
    // not listed among the results.
    testing::ScratchDir out;
    testing::writeFile(input.path("capture.htr"), c.capture);
    CaptureReport report;
    std::string error;
    ASSERT_EQ(checkCaptureFile(input.path("capture.htr").c_str(), &report, &error), 1);
    EXPECT_EQ(codesOf(report), c.codes);  // the file reads as the text does
    ASSERT_EQ(testing::fakeSetDirectory(testing::dirOf(out).c_str()), 1);
    // The directory and the capture have to be set before the activation, which reaches them
    // through testing::fakeLookup.
    ASSERT_EQ(testing::fakeSetCapture(input.path("capture.htr").c_str()), 1);
    const int result = activateConverter(ACTIVATION_VERSION, testing::fakeLookup, nullptr, nullptr);
    std::set<std::string> expected;
    // The report still lists segments when the frame count is above the limit, but the conversion
    // writes nothing then, so the expected set stays empty. A count of 0 passes this test, so
    // captures without a usable NumFrames are still expected to give their files.
    if (report.numFrames <= 250000)
      for (const CaptureSegmentReport& segment : report.segments) {
        expected.insert(segment.fileName);
        ASSERT_FALSE(segment.takes.empty());
        EXPECT_EQ(segment.takes[0].fileName, segment.fileName);
        // Take 1 has the same name as the segment's file, so it is inserted twice and the set
        // keeps it once; later takes add names such as A.take2.mot.
        for (const CaptureTakeReport& take : segment.takes) expected.insert(take.fileName);
      }
    const std::vector<std::string> written = testing::listDir(testing::dirOf(out));
    // Compared as sets because the order in which the directory is listed does not matter. A file
    // too many fails just as a missing one does.
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), expected);
    // Of the findings in the table only too-many-frames makes the activation fail. A capture that
    // is not HTR, or has nothing to convert, still ends with ACTIVATION_OK and an empty directory.
    EXPECT_EQ(result, findingOf(report, "too-many-frames") ? ACTIVATION_FAILED : ACTIVATION_OK);
  }
}

// The frame findings look only at the frames rows give; a plain count over
// every key of every segment's written frames must agree with them.
TEST(CaptureCheck, FrameFindingsAgreeWithEveryKeyWritten) {
  // A fixed seed, and a generator whose sequence the C++ standard defines, so the same 60 captures
  // are built on each run and a failure can be repeated.
  std::mt19937 random(7);
  long long allFlips = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int frameCount = 1 + static_cast<int>(random() % 40);
    const int segments = 1 + static_cast<int>(random() % 4);
    std::string text = "[Header]\nNumFrames " + std::to_string(frameCount) + "\n[BasePosition]\n";
    for (int s = 0; s < segments; ++s) text += "S" + std::to_string(s) + " 0 0 0 0 0 0 1\n";
    for (int s = 0; s < segments; ++s) {
      text += "[S" + std::to_string(s) + "]\n";
      // From 0 to 29 rows for up to 40 frames, so gaps are common. A section with no rows leaves
      // each of its frames a gap.
      const int rows = static_cast<int>(random() % 30);
      for (int r = 0; r < rows; ++r) {
        // Frames from 1, some repeated, some beyond the count; angles near
        // the half turn so that headings and banks wrap.
        text += std::to_string(1 + random() % (frameCount + 3)) + " 0 0 0";
        // One to three rotation values follow the translations. Only with three does the row reach
        // the seven words of a full row, so the recount has to agree for captures with short rows
        // too.
        const int values = 1 + static_cast<int>(random() % 3);
        for (int v = 0; v < values; ++v)
          text += " " + std::to_string(static_cast<int>(random() % 361) - 180);
        text += "\n";
      }
    }
    SCOPED_TRACE(text);
    const CaptureReport report = check(text);

    WorkArea area;
    area.text.assign(text.begin(), text.end());
    // Scans the text a second time so that the recount below works on rows and frames, not on
    // anything the report says. The indexes s used below are positions in this scan.
    ASSERT_EQ(htrScan(&area), segments);
    ASSERT_EQ(area.frameBase, 1);
    long long gaps = 0;
    long long flips = 0;
    int firstFlipKey = 0;
    std::vector<HtrFrame> captured(static_cast<std::size_t>(frameCount));
    std::vector<MotionFrame> motion(captured.size());
    for (int s = 0; s < segments; ++s) {
      // One flag for each key, so a frame given by several rows counts once. Rows past the
      // declared count are dropped, as no key is written for them.
      std::vector<bool> given(captured.size());
      for (const FrameRow& row : area.segments[static_cast<std::size_t>(s)].rows)
        if (row.frameIndex < frameCount) given[static_cast<std::size_t>(row.frameIndex)] = true;
      for (const bool g : given) gaps += g ? 0 : 1;
      // Fills in all the frames of the segment, those without a row included, so the conversion
      // below yields the full run of keys that the check itself does not walk through.
      htrSegmentFrames(&area, s, frameCount, captured.data());
      motionFramesFromCapture(captured.data(), frameCount, area.rotationOrder, area.rotationUnits,
                              motion.data());
      for (int c = 0; c < 3; ++c) {
        for (int i = 1; i < frameCount; ++i) {
          const double step = static_cast<double>(motion[static_cast<std::size_t>(i)].rotation[c]) -
                              motion[static_cast<std::size_t>(i - 1)].rotation[c];
          // Angles are in radians here, so a step longer than pi means the value jumped around the
          // circle. From 170 to -170 degrees the step is 340 degrees, about 5.93, although the
          // turn itself is only 20.
          if (std::fabs(step) <= std::numbers::pi) continue;
          // Only the first flip of the whole capture sets the key, taken by segment and then by
          // rotation channel, which is the order the message must follow. The break after it
          // limits the count to one for each channel of a segment.
          if (flips++ == 0) firstFlipKey = i;
          break;
        }
      }
    }
    const CaptureFinding* gap = findingOf(report, "frame-gap");
    // No finding stands for a count of zero, so a missing one must match a recount that found
    // nothing.
    EXPECT_EQ(gap ? gap->count : 0, gaps);
    const CaptureFinding* flip = findingOf(report, "angle-flips");
    EXPECT_EQ(flip ? flip->count : 0, flips);
    allFlips += flips;
    if (flip) {
      EXPECT_NE(flip->message.find("between keys " + std::to_string(firstFlipKey - 1) + " and " +
                                   std::to_string(firstFlipKey) + ")"),
                std::string::npos)
          << flip->message;
    }
  }
  // Without this the test could pass on captures that never wrap, where both counts are 0
  // throughout.
  EXPECT_GT(allFlips, 10);  // the captures do flip
}

// The frame findings come from the worker threads: whatever their count, the
// report is the same, and the first gap and flip are those of the earliest
// segment in the capture, not of the first thread to finish.
TEST(CaptureCheck, FrameFindingsAreTheSameForEveryThreadCount) {
  // 40 segments of 30 frames; gaps from segment 17 on (every fifth), flips in
  // segments 23 (bank), 29 (heading) and 36 (pitch crosses no half turn: none).
  std::string text = "[Header]\nNumFrames 30\n[BasePosition]\n";
  for (int s = 0; s < 40; ++s) text += "S" + std::to_string(s) + " 0 0 0 0 0 0 1\n";
  for (int s = 0; s < 40; ++s) {
    text += "[S" + std::to_string(s) + "]\n";
    for (int f = 1; f <= 30; ++f) {
      // Leaves out one frame in segments 17, 22, 27, 32 and 37. For 17 the frame is 11 + 17 % 7 =
      // 14, the one the message is expected to name.
      if (s >= 17 && s % 5 == 2 && f == 11 + s % 7) continue;
      // Segment 23 holds 179 up to frame 20 and -179 from frame 21. Frames start at 1 and keys at
      // 0, so the flip lies between keys 19 and 20. Elsewhere the angle is the frame number, which
      // stays at 30 or below.
      const int rz = s == 23 && f > 20 ? -179 : s == 23 ? 179 : f;
      const int rx = s == 29 && f > 12 ? -178 : s == 29 ? 178 : 0;
      text += std::to_string(f) + " 0 0 0 " + std::to_string(rx) + " " +
              std::to_string(s == 36 ? 3 * f : 0) + " " + std::to_string(rz) + " 1\n";
    }
  }
  std::vector<CaptureReport> reports;
  // From a single thread up to one for each of the 40 segments, with counts between them that do
  // not divide 40 evenly.
  for (const int threads : {1, 2, 3, 8, 40}) {
    reports.push_back(CaptureReport{});
    checkCaptureText(text.data(), text.size(), &reports.back(), threads);
  }
  // Looked up only after the loop: adding a report can move the vector's storage, and pointers
  // into an earlier report should not be held across that.
  const CaptureFinding* gap = findingOf(reports[0], "frame-gap");
  const CaptureFinding* flip = findingOf(reports[0], "angle-flips");
  ASSERT_NE(gap, nullptr);
  ASSERT_NE(flip, nullptr);
  EXPECT_EQ(gap->count, 5);  // segments 17, 22, 27, 32, 37
  EXPECT_NE(gap->message.find("\"S17\" at frame 14"), std::string::npos) << gap->message;
  EXPECT_EQ(flip->count, 2);
  EXPECT_NE(flip->message.find("\"S23\" bank between keys 19 and 20"), std::string::npos)
      << flip->message;
  // The report from one thread is the yardstick. Messages are compared as well as counts, because
  // a wrong choice of first gap or flip would change only the wording.
  for (std::size_t r = 1; r < reports.size(); ++r) {
    SCOPED_TRACE("thread count " + std::to_string(r));
    ASSERT_EQ(reports[r].findings.size(), reports[0].findings.size());
    for (std::size_t f = 0; f < reports[0].findings.size(); ++f) {
      const CaptureFinding& a = reports[0].findings[f];
      const CaptureFinding& b = reports[r].findings[f];
      EXPECT_EQ(b.code, a.code);
      EXPECT_EQ(b.message, a.message);
      EXPECT_EQ(b.line, a.line);
      EXPECT_EQ(b.count, a.count);
    }
  }
}

// A few rows and the largest frame count: the check looks at the rows.
TEST(CaptureCheck, SparseCaptureOfTheLargestFrameCount) {
  // 300 segments of 250,000 keys make 75 million keys, while the text has only 600 rows. Work done
  // for each key instead of each row would show as a very slow test.
  std::string text = "[Header]\nNumFrames 250000\n[BasePosition]\n";
  for (int s = 0; s < 300; ++s) text += "S" + std::to_string(s) + " 0 0 0 0 0 0 1\n";
  for (int s = 0; s < 300; ++s)
    text += "[S" + std::to_string(s) + "]\n1 0 0 0 0 170 0 1\n2 0 0 0 0 -170 0 1\n";
  const CaptureReport report = check(text);
  // 300 files of 250,000 keys from about 10 kB: a bomb, and said so.
  EXPECT_EQ(codesOf(report),
            (std::vector<std::string>{"frame-gap", "angle-flips", "large-output"}));
  // Two of the 250,000 frames have a row in each segment, which leaves 249,998 gaps in each and
  // 74,999,400 in all.
  EXPECT_EQ(findingOf(report, "frame-gap")->count, 300LL * 249998);
  EXPECT_EQ(report.outputBytes, 300 * estimatedMotionFileBytes(250000));
  EXPECT_EQ(findingOf(report, "angle-flips")->count, 300);  // the heading, keys 0 to 1
}

// The findings that advise an option name it; the caller's spelling writes it.
TEST(CaptureCheck, AdviceWritesTheOptionsAsTheCallerSpellsThem) {
  // One row in each of 300 segments with the largest frame count: little text, but an estimated
  // output big enough for the large-output advice.
  std::string bomb = "[Header]\nNumFrames 250000\n[BasePosition]\n";
  for (int s = 0; s < 300; ++s) bomb += "S" + std::to_string(s) + " 0 0 0 0 0 0 1\n";
  for (int s = 0; s < 300; ++s) bomb += "[S" + std::to_string(s) + "]\n1 0 0 0 0 0 0 1\n";
  const struct {
    const char* code;
    std::string text;
    const char* named;    // the library's own words
    const char* spelled;  // with the spelling below
  } cases[] = {
      {"takes",
       HEAD + BASE + SECTION_A + SECTION_B + "[A]\n1 1 1 1 1 1 1 1\n[B]\n1 2 2 2 2 2 2 1\n",
       "; take=N converts take N alone", "; <take=N> converts take N alone"},
      {"missing-data",
       HEAD + BASE + SECTION_A + "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 9999999 -6 41 51 61 1\n",
       "; convert with fill-gaps to fill them", "; convert with <fill-gaps> to fill them"},
      {"large-output", bomb, "or limit it with max-output", "or limit it with <max-output>"},
  };
  // OptionSpelling is a plain function pointer, so the lambda can convert to it only while it
  // captures nothing. The brackets show that the option's name went through it and was not written
  // out directly.
  const OptionSpelling marked = [](const std::string& option) { return "<" + option + ">"; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const CaptureReport checked = check(c.text);  // findingOf points into it
    const CaptureFinding* named = findingOf(checked, c.code);
    ASSERT_NE(named, nullptr);
    EXPECT_NE(named->message.find(c.named), std::string::npos) << named->message;
    WorkArea area;
    // Stands in for the file load: the check scans whatever text the area holds, so no file is
    // needed to reach the function that takes a spelling.
    area.text.assign(c.text.begin(), c.text.end());
    CaptureReport report;
    (void)checkLoadedCapture(&area, false, &report, 1, marked);
    const CaptureFinding* spelled = findingOf(report, c.code);
    ASSERT_NE(spelled, nullptr);
    EXPECT_NE(spelled->message.find(c.spelled), std::string::npos) << spelled->message;
  }
}

// Each take's file is counted with its own keys.
TEST(CaptureCheck, OutputEstimateCountsEveryTake) {
  // The second [A] starts again at frame 0, which makes it take 2 of the same segment.
  const CaptureReport report = check(
      "[Header]\nNumFrames 5\n[BasePosition]\nA 0 0 0 0 0 0 1\n"
      "[A]\n0 0 0 0 0 0 0 1\n1 0 0 0 0 0 0 1\n2 0 0 0 0 0 0 1\n"
      "[A]\n0 0 0 0 0 0 0 1\n1 0 0 0 0 0 0 1\n");
  ASSERT_EQ(report.takes, 2);
  // Three keys and two keys, from the rows of each take. Using the declared 5 frames for both
  // files, or counting only the first take, would give another sum.
  EXPECT_EQ(report.outputBytes, estimatedMotionFileBytes(3) + estimatedMotionFileBytes(2));
}

TEST(CaptureCheck, FilesThatCannotBeRead) {
  testing::ScratchDir dir;
  CaptureReport report;
  // A leftover from an earlier use of the report. A failed read has to clear it, so that a caller
  // does not show old findings for a file that could not be read.
  report.findings.push_back(CaptureFinding{"stale", FindingLevel::NOTE, "", 0, 0});
  std::string error;
  EXPECT_EQ(checkCaptureFile(dir.path("missing.htr").c_str(), &report, &error), 0);
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(report.findings.empty());
  // A directory exists, so this is a different failure from a missing file, and its own system
  // reason has to come through.
  EXPECT_EQ(checkCaptureFile(testing::dirOf(dir).c_str(), &report, &error), 0);
  EXPECT_EQ(error, "Is a directory");
  // The error text is optional; a null pointer must be accepted on the failing path too.
  EXPECT_EQ(checkCaptureFile(dir.path("missing.htr").c_str(), &report, nullptr), 0);
}

TEST(CaptureCheck, FileWithoutReadPermission) {
  testing::ScratchDir dir;
  CaptureReport report;
  std::string error;
  testing::writeFile(dir.path("locked.htr"), CLEAN);
  ASSERT_EQ(::chmod(dir.path("locked.htr").c_str(), 0), 0);
  // A privileged user can read the file in spite of its mode, so the refusal cannot be brought
  // about and the test is skipped.
  if (::access(dir.path("locked.htr").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "running with the right to read any file";
  }
  EXPECT_EQ(checkCaptureFile(dir.path("locked.htr").c_str(), &report, &error), 0);
  EXPECT_EQ(error, "Permission denied");
}

// One load, one scan: the report of the file, and the frames of htrScan.
TEST(CaptureCheck, LoadedCaptureGivesTheFilesReportAndTheScan) {
  testing::ScratchDir dir;
  std::vector<std::string> captures;
  for (const FindingCase& c : CASES) captures.push_back(c.capture);
  // A whole second [B] follows the NUL. If any of it were read, the report or the frames of B
  // would differ from those of the plain capture.
  captures.push_back(CLEAN + std::string(1, '\0') + SECTION_B);
  for (const std::string& capture : captures) {
    SCOPED_TRACE(capture.substr(0, 60));
    testing::writeFile(dir.path("capture.htr"), capture);
    const std::string path = dir.path("capture.htr");
    CaptureReport expected;
    ASSERT_EQ(checkCaptureFile(path.c_str(), &expected, nullptr), 1);
    // The conversion's own scan of the file, whatever its format.
    WorkArea scanned;
    CaptureScan scan;
    ASSERT_EQ(scanCaptureFile(path.c_str(), &scanned, false, 1, &scan), 1);
    const int sections = scan.sections;

    WorkArea area;
    HtrLoadStatus status;
    ASSERT_EQ(htrLoadFile(&area, path.c_str(), &status), 1);
    CaptureReport report;
    // Returns the number of segments with a section, which must equal what the conversion's scan
    // found. It also leaves the scan's results in the area, and the frames compared below are read
    // from there without another scan.
    ASSERT_EQ(checkLoadedCapture(&area, status.cutAtNul, &report), sections);
    ASSERT_EQ(report.findings.size(), expected.findings.size());
    for (std::size_t f = 0; f < report.findings.size(); ++f) {
      EXPECT_EQ(report.findings[f].code, expected.findings[f].code);
      EXPECT_EQ(report.findings[f].message, expected.findings[f].message);
      EXPECT_EQ(report.findings[f].line, expected.findings[f].line);
      EXPECT_EQ(report.findings[f].count, expected.findings[f].count);
    }
    EXPECT_EQ(report.segments.size(), expected.segments.size());
    ASSERT_EQ(area.frameCount, scanned.frameCount);
    // Sixteen frames cover the rows of these captures and keep the case that declares 250,001
    // frames from filling huge vectors. A declared count of 0 gives 0 here and nothing to compare.
    const int frames = std::min(area.frameCount, 16);
    for (int u = 0; u < sections; ++u) {
      std::vector<HtrFrame> a(static_cast<std::size_t>(frames));
      std::vector<HtrFrame> b(static_cast<std::size_t>(frames));
      htrSegmentFrames(&area, u, frames, a.data());
      htrSegmentFrames(&scanned, u, frames, b.data());
      // memcmp may not be given the null data() of an empty vector.
      if (frames > 0) {
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(HtrFrame)), 0) << u;
      }
    }
  }
}

// Real exports have to pass without a warning, or users would be warned about good files.
TEST(CaptureCheck, ThirdPartyCapturesHaveNoWarnings) {
  const std::string dir = pellmora::testing::htrSamplesDir();
  // The walk example comes with the source tree and is checked in any case; the two other samples
  // are added only where they are installed.
  std::vector<std::string> paths = {std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr"};
  for (const char* name : {"/egnaro_skel_anim.htr", "/maya_export.htr"})
    if (testing::fileExists(dir + name)) paths.push_back(dir + name);
  for (const std::string& path : paths) {
    CaptureReport report;
    std::string error;
    ASSERT_EQ(checkCaptureFile(path.c_str(), &report, &error), 1) << path << ": " << error;
    // The first finding is read only when the expectation fails, and then the report holds at
    // least one, so front() is never called on an empty list.
    EXPECT_FALSE(hasWarnings(report)) << path << ": " << report.findings.front().message;
    EXPECT_NE(findingOf(report, "key-rate"), nullptr) << path;  // none of them is at 25
  }
  // Placed after the loop so that the captures that are present have been checked before the test
  // is marked as skipped. Three is the example plus both samples.
  if (paths.size() < 3) GTEST_SKIP() << "no third-party captures in " << dir;
}

}  // namespace
}  // namespace pellmora

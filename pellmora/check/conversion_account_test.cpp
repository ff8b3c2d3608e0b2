/*
 * Tests the account of a conversion and the findings that options answer, through real files
 * written to a scratch directory. capture() builds a minimal capture around a given header, and
 * the small option helpers build the settings for the tables. One test compares account entries
 * field by field and another the rewritten notes. A third checks that the combined
 * check-and-account call agrees with the two separate calls, including where reading or an option
 * fails. The last pins the error text for captures that cannot be read.
 */
#include "pellmora/check/conversion_account.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pellmora/run/file_check.h"
#include "pellmora/testing/conversion_options_of.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using testing::optionsOf;

// One segment, Hips, with one row for frame 1 and base position 1 2 3. `header` goes between
// NumFrames and the next section, so it must be empty or end in a newline, or its last entry would
// run into "[SegmentNames&Hierarchy]".
std::string capture(const std::string& header) {
  return "# c\n[Header]\nNumFrames 1\n" + header +
         "[SegmentNames&Hierarchy]\nHips GLOBAL\n[BasePosition]\nHips 1 2 3 0 0 0 10\n"
         "[Hips]\n1 0 0 0 0 0 0 1\n";
}

ConversionOptions upY() {
  ConversionOptions o;
  std::string error;
  // EXPECT and not ASSERT: gtest's fatal assertions return without a value, which a function
  // returning options cannot do.
  EXPECT_EQ(parseUpOption("y", &o, &error), 1) << error;
  return o;
}

// `options` with the rows read as each segment's whole local transform.
ConversionOptions wholeRows(ConversionOptions options) {
  // Sets the field on the by-value copy, so a table can wrap the result of optionsOf() in place.
  options.rows = POSE_ROWS_WHOLE;
  return options;
}

// Goes through the option parser, so the rate has the value a user's text such as "29.97" would
// give.
ConversionOptions resampledTo(const char* rate) {
  ConversionOptions o;
  std::string error;
  EXPECT_EQ(parseResampleOption(rate, &o, &error), 1) << error;
  return o;
}

// Each case converts the same tiny capture under another header or other options and compares
// every text of the account. An expected empty text is a claim as well: nothing declared, nothing
// assumed or no option.
TEST(ConversionAccount, DeclaredAssumedUsedAndChosen) {
  using Entry = ConversionAccountEntry;
  const struct {
    const char* what;
    // Pasted into capture() as it is, so each entry carries its own newline.
    std::string header;
    ConversionOptions options;
    // In the order the account lists them, as entries are compared by position. With the default
    // units the scale is 0.0001 both for cm with ScaleFactor 2 and for no units at all;
    // units=metres turns the assumed mm into 0.001, and units=0.5 is used as given.
    std::vector<Entry> expected;
  } cases[] = {
      {"a full header, no option",
       "DataFrameRate 30\nCalibrationUnits cm\nScaleFactor 2\nGlobalAxisofGravity Z\n"
       "EulerRotationOrder XYZ\n",
       optionsOf("25", "capture", false, false),
       {{"key rate", "30", "", "25 keys per second (the motion file's rate)", ""},
        {"units", "cm, ScaleFactor 2", "", "positions x 0.0001", ""},
        {"up axis", "Z", "", "the capture's axes, as they are", ""},
        {"rotation order", "XYZ", "", "XYZ read, written as heading, pitch and bank", ""}}},
      {"an empty header, every option",
       "",
       optionsOf("capture", "metres", true, true),
       {{"key rate", "", "25 (no usable DataFrameRate)", "25 keys per second", "key-rate=capture"},
        {"units", "", "mm", "positions x 0.001 (metres)", "units=metres"},
        {"up axis", "", "Y", "the capture's axes, as they are", ""},
        {"rotation order", "", "ZYX",
         "ZYX read, written as heading, pitch and bank, each key nearest the previous one",
         "unwrap"},
        {"base pose", "[BasePosition]", "", "composed into each segment's motion", "with-base"}}},
      {"numbers, an order it does not know",
       "DataFrameRate 120\nCalibrationUnits parsec\nEulerRotationOrder QRS\n",
       optionsOf("60", "0.5", false, false),
       {{"key rate", "120", "", "60 keys per second", "key-rate=60"},
        {"units", "parsec", "mm (CalibrationUnits not known)", "positions x 0.5", "units=0.5"},
        {"up axis", "", "Y", "the capture's axes, as they are", ""},
        {"rotation order", "QRS", "ZYX (the order given is not known)",
         "ZYX read, written as heading, pitch and bank", ""}}},
      {"resampled, the rate declared and then assumed",
       "DataFrameRate 120\n",
       resampledTo("30"),
       {{"key rate", "120", "", "resampled from 120 frames per second to 30 keys per second",
         "resample=30"},
        {"units", "", "mm", "positions x 0.0001", ""},
        {"up axis", "", "Y", "the capture's axes, as they are", ""},
        {"rotation order", "", "ZYX", "ZYX read, written as heading, pitch and bank", ""}}},
      {"up y, Z up",
       "GlobalAxisofGravity Z\n",
       upY(),
       {{"key rate", "", "", "25 keys per second (the motion file's rate)", ""},
        {"units", "", "mm", "positions x 0.0001", ""},
        {"up axis", "Z", "",
         "Z up turned to Y up: each root's motion rotated by -90 degrees about X, (x, y, z) to "
         "(x, z, -y)",
         "up=y"},
        {"rotation order", "", "ZYX", "ZYX read, written as heading, pitch and bank", ""}}},
      {"up y, Y up",
       "GlobalAxisofGravity y\n",
       upY(),
       {{"key rate", "", "", "25 keys per second (the motion file's rate)", ""},
        {"units", "", "mm", "positions x 0.0001", ""},
        {"up axis", "y", "", "Y up already: the capture's axes, as they are", "up=y"},
        {"rotation order", "", "ZYX", "ZYX read, written as heading, pitch and bank", ""}}},
      {"up y, no up axis declared",
       "",
       upY(),
       {{"key rate", "", "", "25 keys per second (the motion file's rate)", ""},
        {"units", "", "mm", "positions x 0.0001", ""},
        {"up axis", "", "Y", "Y up already: the capture's axes, as they are", "up=y"},
        {"rotation order", "", "ZYX", "ZYX read, written as heading, pitch and bank", ""}}},
      {"resampled, no usable rate",
       "",
       resampledTo("29.97"),
       {{"key rate", "", "25 (no usable DataFrameRate)",
         "resampled from 25 frames per second to 29.97 keys per second", "resample=29.97"},
        {"units", "", "mm", "positions x 0.0001", ""},
        {"up axis", "", "Y", "the capture's axes, as they are", ""},
        {"rotation order", "", "ZYX", "ZYX read, written as heading, pitch and bank", ""}}},
      {"rows whole: with-base a no-op",
       "",
       wholeRows(optionsOf("25", "capture", false, true)),
       {{"key rate", "", "", "25 keys per second (the motion file's rate)", ""},
        {"units", "", "mm", "positions x 0.0001", ""},
        {"up axis", "", "Y", "the capture's axes, as they are", ""},
        {"rotation order", "", "ZYX", "ZYX read, written as heading, pitch and bank", ""},
        {"rows", "", "",
         "each row its segment's whole local transform, the base pose not composed with it",
         "rows=whole"},
        {"base pose", "[BasePosition]", "",
         "nothing composed: the rows hold it (a no-op under rows=whole)", "with-base"}}},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, so the file name can stay the same.
    testing::ScratchDir dir;
    testing::writeFile(dir.path("c.htr"), capture(c.header));
    std::vector<Entry> entries;
    std::string error;
    // Fatal, because the entries compared below mean nothing once the account has failed.
    ASSERT_EQ(conversionAccountOfFile(dir.path("c.htr").c_str(), &c.options, &entries, &error), 1)
        << c.what << ": " << error;
    // Checked before the loop, which indexes both lists with one counter. It also catches an extra
    // "rows" or "base pose" entry where no option asked for one.
    ASSERT_EQ(entries.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].quantity, c.expected[i].quantity) << c.what;
      EXPECT_EQ(entries[i].declared, c.expected[i].declared)
          << c.what << " " << entries[i].quantity;
      EXPECT_EQ(entries[i].assumed, c.expected[i].assumed) << c.what << " " << entries[i].quantity;
      EXPECT_EQ(entries[i].used, c.expected[i].used) << c.what << " " << entries[i].quantity;
      EXPECT_EQ(entries[i].option, c.expected[i].option) << c.what << " " << entries[i].quantity;
    }
  }
}

// A command line's spelling, as the host gives it.
std::string flagOf(const std::string& option) {
  // Matches OptionSpelling: it gets the bare option, such as "units=metres", and returns the text
  // to put in a message.
  return "--" + option;
}

// Pairs one note with one set of options and checks that its message changes only where an option
// answers it. Several cases set every option but the one that matters, so a note answered by the
// wrong option would show.
TEST(ConversionAccount, NotesAnOptionAnswersSayWhatWasDone) {
  // The line, 3, is a marker that must come through unchanged, and the message names the code so
  // that an untouched note can be recognised.
  const auto note = [](const char* code) {
    return CaptureFinding{code, FindingLevel::NOTE, std::string("the check's ") + code, 3, 1};
  };
  const struct {
    const char* code;
    ConversionOptions options;
    const char* message;  // the start of the new message; null: unchanged
  } cases[] = {
      {"key-rate", optionsOf("capture", "capture", false, false),
       "--key-rate=capture: 30 keys per second"},
      {"key-rate", optionsOf("25", "metres", true, true), nullptr},
      {"key-rate", resampledTo("25"), "--resample=25: resampled from 30 frames per second"},
      {"units", optionsOf("25", "metres", false, false), "--units=metres: positions x 0.001"},
      {"units", optionsOf("capture", "capture", true, true), nullptr},
      {"base-position", optionsOf("25", "capture", false, true), "--with-base: "},
      {"base-position", optionsOf("capture", "metres", true, false), nullptr},
      {"angle-flips", optionsOf("25", "capture", true, false), "--unwrap: "},
      {"angle-flips", optionsOf("capture", "metres", false, true), nullptr},
      {"base-position", wholeRows(optionsOf("25", "capture", false, false)),
       "--rows=whole: the rows are read as each segment's whole pose"},
      {"rows-hold-pose", wholeRows(optionsOf("25", "capture", false, true)), "--rows=whole: "},
      {"rows-hold-pose", optionsOf("25", "capture", false, true), nullptr},
  };
  testing::ScratchDir dir;
  // Declares 30 so that the rate can be told from the default 25: key-rate=capture has to say "30
  // keys per second", and resample=25 has to start from 30.
  testing::writeFile(dir.path("c.htr"), capture("DataFrameRate 30\n"));
  for (const auto& c : cases) {
    std::vector<ConversionAccountEntry> entries;
    std::string error;
    // The account is made with the case's own options, since the new messages quote its rate and
    // scale.
    ASSERT_EQ(conversionAccountOfFile(dir.path("c.htr").c_str(), &c.options, &entries, &error), 1);
    CaptureReport report;
    // The note under test comes first, with a warning that no option answers behind it, so the
    // checks below can use fixed positions.
    report.findings = {note(c.code),
                       CaptureFinding{"frame-gap", FindingLevel::WARNING, "gap", 0, 2}};
    answerNotesByOptions(&c.options, entries, flagOf, &report);
    ASSERT_EQ(report.findings.size(), 2u);
    EXPECT_EQ(report.findings[0].code, c.code);
    // Answering rewrites the message but keeps the code and line, so the finding can still be
    // traced to its place in the capture.
    EXPECT_EQ(report.findings[0].line, 3);
    if (c.message) {
      // rfind() from position 0 can match only at the start, so 0 means the message begins with
      // the expected text.
      EXPECT_EQ(report.findings[0].message.rfind(c.message, 0), 0u)
          << c.code << ": " << report.findings[0].message;
    } else {
      // Null in the table: no option of the case concerns this code, and the check's words must
      // survive exactly.
      EXPECT_EQ(report.findings[0].message, std::string("the check's ") + c.code);
    }
    EXPECT_EQ(report.findings[1].message, "gap");  // a warning is never answered
  }
  // Under rows=whole, base-position is answered only beside rows-hold-pose: rows that do
  // not repeat their base may be changes from it, and the skeleton would lose its offsets.
  for (const bool held : {true, false}) {
    const ConversionOptions whole = wholeRows(optionsOf("25", "capture", false, false));
    std::vector<ConversionAccountEntry> entries;
    std::string error;
    ASSERT_EQ(conversionAccountOfFile(dir.path("c.htr").c_str(), &whole, &entries, &error), 1);
    CaptureReport report;
    report.findings = {note("base-position")};
    // Added after "base-position" on purpose: the answer must not depend on which of the two comes
    // first in the report.
    if (held) report.findings.push_back(note("rows-hold-pose"));
    answerNotesByOptions(&whole, entries, flagOf, &report);
    EXPECT_EQ(report.findings[0].answered, held);
    // The warning about lost offsets must appear exactly when the note is left unanswered, so both
    // checks turn on `held`.
    EXPECT_EQ(report.findings[0].message.find("without its offsets") != std::string::npos, !held)
        << report.findings[0].message;
  }
}

// Compares two reports field by field, so that a failure names the field that differs. A new field
// in the report needs a line here, or a difference in it goes unseen.
void expectSameReport(const CaptureReport& a, const CaptureReport& b, const std::string& what) {
  // Adds `what` to every failure below, which would otherwise not say which file and options were
  // being compared.
  SCOPED_TRACE(what);
  EXPECT_EQ(a.hasNumFrames, b.hasNumFrames);
  EXPECT_EQ(a.numFrames, b.numFrames);
  EXPECT_EQ(a.hasDataFrameRate, b.hasDataFrameRate);
  EXPECT_EQ(a.dataFrameRate, b.dataFrameRate);
  EXPECT_EQ(a.eulerRotationOrder, b.eulerRotationOrder);
  EXPECT_EQ(a.rotationUnits, b.rotationUnits);
  EXPECT_EQ(a.effectiveEulerRotationOrder, b.effectiveEulerRotationOrder);
  EXPECT_EQ(a.effectiveRotationUnits, b.effectiveRotationUnits);
  EXPECT_EQ(a.calibrationUnits, b.calibrationUnits);
  EXPECT_EQ(a.hasScaleFactor, b.hasScaleFactor);
  EXPECT_EQ(a.scaleFactor, b.scaleFactor);
  EXPECT_EQ(a.frameBase, b.frameBase);
  EXPECT_EQ(a.takes, b.takes);
  EXPECT_EQ(a.outputBytes, b.outputBytes);
  // A fatal failure here leaves this helper but not the test that called it, and it protects the
  // indexing that follows.
  ASSERT_EQ(a.segments.size(), b.segments.size());
  for (std::size_t i = 0; i < a.segments.size(); ++i) {
    const CaptureSegmentReport& s = a.segments[i];
    const CaptureSegmentReport& t = b.segments[i];
    EXPECT_EQ(s.name, t.name);
    EXPECT_EQ(s.fileName, t.fileName);
    EXPECT_EQ(s.rows, t.rows);
    EXPECT_EQ(s.firstFrame, t.firstFrame);
    EXPECT_EQ(s.lastFrame, t.lastFrame);
    ASSERT_EQ(s.takes.size(), t.takes.size()) << s.name;
    for (std::size_t k = 0; k < s.takes.size(); ++k) {
      EXPECT_EQ(s.takes[k].take, t.takes[k].take);
      EXPECT_EQ(s.takes[k].rows, t.takes[k].rows);
      EXPECT_EQ(s.takes[k].firstFrame, t.takes[k].firstFrame);
      EXPECT_EQ(s.takes[k].lastFrame, t.takes[k].lastFrame);
      EXPECT_EQ(s.takes[k].frameCount, t.takes[k].frameCount);
      EXPECT_EQ(s.takes[k].fileName, t.takes[k].fileName);
    }
  }
  // Findings are compared by position, so a different order fails as well as a different text.
  ASSERT_EQ(a.findings.size(), b.findings.size());
  for (std::size_t i = 0; i < a.findings.size(); ++i) {
    EXPECT_EQ(a.findings[i].code, b.findings[i].code);
    EXPECT_EQ(a.findings[i].level, b.findings[i].level);
    EXPECT_EQ(a.findings[i].message, b.findings[i].message);
    EXPECT_EQ(a.findings[i].line, b.findings[i].line);
    EXPECT_EQ(a.findings[i].count, b.findings[i].count);
  }
}

// One load and one scan give the report of checkCaptureFile and the account of
// conversionAccountOfFile, with every option, also where an option does not fit.
TEST(ConversionAccount, OneScanGivesTheCheckAndTheAccountOfTwo) {
  testing::ScratchDir dir;
  // This sample comes from the source tree and is always in the list; the shared ones below join
  // only where they are present, so the test also runs without them.
  std::vector<std::string> paths = {std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr"};
  const std::string shared = testing::htrSamplesDir();
  for (const char* name : {"/egnaro_skel_anim.htr", "/maya_export.htr", "/xbot_anim1.HTR"})
    if (testing::fileExists(shared + name)) paths.push_back(shared + name);
  // Headers chosen for different outcomes: units that are known, a unit and an order that are not,
  // and a second NumFrames after the one capture() writes.
  const std::string headers[] = {
      "DataFrameRate 30\nCalibrationUnits cm\nScaleFactor 2\nEulerRotationOrder XYZ\n",
      "DataFrameRate 120\nCalibrationUnits parsec\nEulerRotationOrder QRS\n",
      "NumFrames 4\n",
  };
  for (const std::string& header : headers) {
    // The list's size before the push serves as a unique number: with the sample alone in it, the
    // files are c1.htr, c2.htr and c3.htr.
    paths.push_back(dir.path("c" + std::to_string(paths.size()) + ".htr"));
    testing::writeFile(paths.back(), capture(header));
  }
  // Never written, so it takes the path where the capture cannot be read.
  paths.push_back(dir.path("missing.htr"));
  // No option, then metres with the capture's rate, which does not fit the parsec header, then
  // plain numbers, which need nothing from the capture.
  const std::vector<ConversionOptions> options = {
      ConversionOptions{},
      optionsOf("capture", "metres", true, true),
      optionsOf("60", "0.5", false, true),
  };
  for (const std::string& path : paths) {
    for (const ConversionOptions& o : options) {
      // Names the file and the modes, as one failure message has to identify a single pass of two
      // nested loops.
      const std::string what = path + " key rate mode " + std::to_string(o.keyRateMode) +
                               " units mode " + std::to_string(o.unitsMode);
      CaptureReport expected;
      std::string expectedError;
      // The separate calls run first and give the expected values; the combined call is then held
      // to them.
      const int read = checkCaptureFile(path.c_str(), &expected, &expectedError);
      std::vector<ConversionAccountEntry> expectedEntries;
      std::string expectedAccountError;
      const int accounted =
          conversionAccountOfFile(path.c_str(), &o, &expectedEntries, &expectedAccountError);

      CaptureReport report;
      // The outputs start with stale contents, so the test fails if the combined call merely adds
      // to them or leaves an old error standing.
      std::vector<ConversionAccountEntry> entries{{"stale", "", "", "", ""}};
      std::string error = "stale";
      std::string accountError = "stale";
      ASSERT_EQ(
          checkAndAccountCaptureFile(path.c_str(), &o, &report, &entries, &error, &accountError),
          read)
          << what;
      EXPECT_EQ(error, expectedError) << what;
      expectSameReport(report, expected, what);
      // An unreadable capture has no account: the entries must be emptied, and there is nothing
      // further to compare.
      if (!read) {
        EXPECT_TRUE(entries.empty()) << what;
        continue;
      }
      // The capture was read, but an option may still not fit. The account error then has to equal
      // that of the separate call, and otherwise be empty.
      EXPECT_EQ(accountError, accounted ? std::string() : expectedAccountError) << what;
      // A refused option must leave no entries, even though the check's report above is complete.
      ASSERT_EQ(entries.size(), accounted ? expectedEntries.size() : 0u) << what;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].quantity, expectedEntries[i].quantity) << what;
        EXPECT_EQ(entries[i].declared, expectedEntries[i].declared) << what;
        EXPECT_EQ(entries[i].assumed, expectedEntries[i].assumed) << what;
        EXPECT_EQ(entries[i].used, expectedEntries[i].used) << what;
        EXPECT_EQ(entries[i].option, expectedEntries[i].option) << what;
      }
    }
  }
}

}  // namespace
// A capture that cannot be read is said with the system's reason, as the check says it; a
// directory opens but cannot be read, and is not accounted for as an empty capture.
TEST(ConversionAccount, UnreadableCaptureSaysWhy) {
  testing::ScratchDir dir;
  const ConversionOptions options;
  // The two ways of failing differ: the first path does not exist, while the second exists and
  // fails at reading. The reasons are the system's own English texts for these errors, as POSIX
  // systems word them.
  for (const auto& [path, reason] : {std::pair{dir.path("none.htr"), "No such file or directory"},
                                     std::pair{testing::dirOf(dir), "Is a directory"}}) {
    std::vector<ConversionAccountEntry> entries;
    std::string error;
    EXPECT_EQ(conversionAccountOfFile(path.c_str(), &options, &entries, &error), 0) << path;
    // Compared whole, so the fixed opening words are pinned together with the system's reason.
    EXPECT_EQ(error, std::string("cannot read the capture: ") + reason);
    // No partial account may come back with the error, or a directory could pass for an empty
    // capture.
    EXPECT_TRUE(entries.empty());
  }
}

}  // namespace pellmora

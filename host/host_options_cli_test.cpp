// pellmora-host's conversion options and its proof: --key-rate, --resample, --reduce, --unwrap,
// --units, --with-base, --up and --verify[=TOLERANCE], as a user runs them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/host_run_fixture.h"
#include "pellmora/motion/motion_format.h"
#include "pellmora/testing/motion_lines.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using testing::HostRun;
using testing::runHost;
// Paths go through this before they enter a command string. runHost takes the arguments as one
// string and options such as "--take 1" must split into two words, so options are appended bare
// and only paths are quoted.
const auto& quoted = testing::shellQuoted;

// Several tests depend on this capture's figures: 21 segments, 300 frames, a declared rate of 30
// and a segment named LeftHand. Replacing the example means updating those numbers too.
const std::string SAMPLE = std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr";

// Builds the list of captures to run: the sample first, then each shared capture found on disk.
// `allThere` must not be null, as it is written unconditionally; it turns false when at least one
// shared file is absent, and the caller decides whether that matters.
std::vector<std::string> captures(bool* allThere) {
  const std::string dir = pellmora::testing::htrSamplesDir();
  // The sample is put in without an existence check, so the list is never empty and a loop over it
  // runs at least once.
  std::vector<std::string> paths = {SAMPLE};
  *allThere = true;
  // Order counts here: OneTakeOfSeveralIsProvedOnItsOwn takes the last path as the xbot capture,
  // so a new name belongs before that one.
  for (const char* name : {"/egnaro_skel_anim.htr", "/maya_export.htr", "/xbot_anim1.HTR"}) {
    if (testing::fileExists(dir + name)) {
      paths.push_back(dir + name);
    } else {
      *allThere = false;
    }
  }
  return paths;
}

// Each option string becomes one host run over all the captures together. The run must exit with
// 0, and every capture's own proof in the JSON report must have passed.
TEST(HostVerify, EveryCaptureWithEveryOptionPasses) {
  // Fragments of a command line, appended as they stand. The 120 used for resampling is 4 x 30 and
  // 5 x 24, so a key falls on each capture frame at either rate.
  const char* const options[] = {
      "",
      "--key-rate=capture",
      "--key-rate=30",
      "--unwrap",
      "--units=metres",
      "--units=0.001",
      "--with-base",
      "--key-rate=capture --unwrap --units=metres --with-base",
      "--take 1",
      "--fill-gaps",
      // A multiple of each capture's rate (24 or 30): every capture frame is a key.
      "--resample=120",
      "--resample=120 --unwrap --units=metres --with-base",
      "--reduce",
      "--reduce=1mm,0.1deg --resample=120 --unwrap --with-base",
      "--reduce=0.2mm --take 1 --fill-gaps --units=metres --key-rate=capture",
      "--reduce --rows=whole --with-base",
      // Every one declares Y up: nothing to turn.
      "--up=y",
      "--up=y --with-base --unwrap",
      "--rows=whole",
      "--rows=whole --with-base --unwrap",
  };
  bool allThere = false;
  std::string all;
  // Each path brings its own leading space, so the joined list can follow directly after the
  // option text, even when that is empty.
  for (const std::string& path : captures(&allThere)) all += " " + quoted(path);
  for (const char* option : options) {
    // A new folder for each option, so files written under the previous one cannot be mistaken for
    // this run's output.
    testing::ScratchDir scratch;
    const HostRun r = runHost(scratch, "--json --per-capture --verify -o " +
                                           quoted(testing::dirOf(scratch)) + " " + option + all);
    // An assertion that stops the test, because the report parsed next is only worth reading after
    // a successful run.
    ASSERT_EQ(r.status, 0) << option << "\n" << r.err;
    const nlohmann::json document = nlohmann::json::parse(r.out);
    for (const auto& capture : document.at("captures")) {
      const auto& proof = capture.at("conversion").at("verify");
      EXPECT_TRUE(proof.at("passed").get<bool>()) << option << " " << capture.at("path");
      // A reduced conversion's joints may be off by its tolerance too.
      EXPECT_LE(proof.at("maxDistanceMm").get<double>(),
                0.05 + proof.at("reduceToleranceMm").get<double>())
          << option;
      // A proof that compared nothing would also count as passed; this rules that out.
      EXPECT_GT(proof.at("segments").get<int>(), 0) << option;
    }
  }
  // The skip comes last so that the captures that are there have been tested by now. A failure
  // recorded earlier still makes the test fail, since GoogleTest ranks failure above a skip.
  if (!allThere) GTEST_SKIP() << "shared captures missing; the sample passed";
}

// One take of several: its files are proved against that take's rows alone.
TEST(HostVerify, OneTakeOfSeveralIsProvedOnItsOwn) {
  bool allThere = false;
  const std::vector<std::string> paths = captures(&allThere);
  // Unlike the test above, this one skips at the start: without the full list, the last path would
  // be some other capture.
  if (!allThere)
    GTEST_SKIP() << "the shared captures are not in " << pellmora::testing::htrSamplesDir();
  // A reference into `paths`, which therefore has to stay unchanged until the test ends.
  const std::string& xbot = paths.back();
  // The empty option converts all the takes and serves as the contrast to the two runs that pick
  // one.
  for (const char* option : {"--take 2", "--take 6 --unwrap", ""}) {
    testing::ScratchDir scratch;
    const HostRun r =
        runHost(scratch, std::string("--json --verify -o ") + quoted(testing::dirOf(scratch)) +
                             " " + option + " " + quoted(xbot));
    ASSERT_EQ(r.status, 0) << option << "\n" << r.err;
    const nlohmann::json document = nlohmann::json::parse(r.out);
    const auto& proof = document.at("captures").at(0).at("conversion").at("verify");
    EXPECT_TRUE(proof.at("passed").get<bool>()) << option;
    // 67 segments a take: one take's files, or all six takes' files.
    EXPECT_EQ(proof.at("segments").get<int>(), *option ? 67 : 6 * 67) << option;
  }
}

// Looks for the fixed wording around the measured distances, not for the distances themselves, so
// that small numeric changes do not break it. The counts and the given tolerance are matched
// literally.
TEST(HostVerify, TextReportCarriesTheFigures) {
  testing::ScratchDir scratch;
  const HostRun r = runHost(
      scratch, "--verify=0.02 -o " + quoted(testing::dirOf(scratch)) + " " + quoted(SAMPLE));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  proof: 21 segments, 300 frames; largest joint distance "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" (bound "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; largest distance over its bound "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  proof passed (each joint within the motion files' precision, up to "),
            std::string::npos)
      << r.out;
  // The closing bracket and newline directly after 0.02 mm show that nothing more is added to the
  // bound; a reduced conversion prints a further term at this place.
  EXPECT_NE(r.out.find(" mm, plus 0.02 mm)\n"), std::string::npos) << r.out;
}

// Converts the sample, edits one number in one written file, then has --check --verify compare the
// folder with the capture. The fault must be traced to the right joint, frame, channel and key, in
// text and in JSON.
TEST(HostVerify, AFolderWithOneAlteredKeyFailsNamingTheJoint) {
  testing::ScratchDir scratch;
  const std::string out = " -o " + quoted(testing::dirOf(scratch)) + " ";
  ASSERT_EQ(runHost(scratch, "-q" + out + quoted(SAMPLE)).status, 0);
  // LeftHand's first X key moved by 0.001: 10 capture units (mm).
  const std::string file = scratch.path("LeftHand.mot");
  std::string text = testing::readFile(file);
  // The inner search finds the heading of channel 0, the outer one the first key after it. If the
  // heading is missing, the outer search starts at npos and returns npos too, so the single
  // assertion below covers both.
  const std::size_t key = text.find("  Key ", text.find("Channel 0\n"));
  ASSERT_NE(key, std::string::npos);
  // The marker "  Key " is six characters long, so key + 6 is where the value begins, and the next
  // space ends it. The same offsets are used to read the value and to replace it.
  const std::size_t end = text.find(' ', key + 6);
  const double value = std::strtod(text.substr(key + 6, end - key - 6).c_str(), nullptr);
  char altered[32];
  (void)std::snprintf(altered, sizeof altered, "%f", value + 0.001);
  // Only the value's characters are exchanged; the rest of the key line and all other keys stay as
  // converted, which leaves exactly one fault to find.
  text.replace(key + 6, end - key - 6, altered);
  testing::writeFile(file, text);

  // With --check the files already in the folder are examined instead of being written anew, so
  // the altered key is still there for the runs that follow.
  const HostRun r = runHost(scratch, "--check --verify" + out + quoted(SAMPLE));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("proof failed: joint LeftHand off by "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" mm at frame 1 (bound "), std::string::npos) << r.err;
  // Keys are counted from 0 and frames from 1, which is why key 0 and frame 1 name the same
  // moment.
  EXPECT_NE(r.err.find("the error starts at segment LeftHand, take 1, channel 0 (position X), "
                       "key 0 (frame 1) of "),
            std::string::npos)
      << r.err;
  const HostRun j = runHost(scratch, "--json --check --verify" + out + quoted(SAMPLE));
  EXPECT_EQ(j.status, 1);
  // A check reports the proof directly under the capture, whereas a converting run puts it under
  // "conversion". The value is copied, not bound by reference, because the parsed document is a
  // temporary that ends with this statement.
  const auto proof = nlohmann::json::parse(j.out).at("captures").at(0).at("verify");
  EXPECT_FALSE(proof.at("passed").get<bool>());
  EXPECT_EQ(proof.at("distanceJoint"), "LeftHand");
  EXPECT_EQ(proof.at("distanceFrame"), 1);
  // The key moved by 0.001, which is 10 mm. The 0.01 mm of slack equals one step in the sixth
  // decimal, the last one that %f writes.
  EXPECT_NEAR(proof.at("maxDistanceMm").get<double>(), 10.0, 0.01);
  EXPECT_EQ(proof.at("worstJoint"), "LeftHand");
  // The ratio is distance over bound, so with 10 mm off this holds only if the joint's own bound
  // is below 0.1 mm.
  EXPECT_GT(proof.at("worstRatio").get<double>(), 100.0);
  EXPECT_EQ(proof.at("fault").at("segment"), "LeftHand");
  EXPECT_EQ(proof.at("fault").at("channel"), 0);
  EXPECT_EQ(proof.at("fault").at("key"), 0);
  EXPECT_EQ(proof.at("fault").at("file"), file);
  EXPECT_FALSE(proof.at("otherOptionsLikely").get<bool>());
  // A tolerance above the fault passes it.
  EXPECT_EQ(runHost(scratch, "--check --verify=11" + out + quoted(SAMPLE)).status, 0);
}

// Exit status 2 stands for a command line that cannot be used, apart from the 1 of a failed proof
// or a refused capture. Every case must also leave the output folder empty, which shows that the
// value was rejected before anything was written.
TEST(HostVerify, BadValuesAreUsageErrorsBeforeAnyRun) {
  // `message` is a fragment of what stderr must contain. Each one quotes the offending value or
  // names the option, so an error about something else does not satisfy the case.
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--key-rate=fast", "--key-rate \"fast\" is neither"},
      {"--key-rate=0", "--key-rate \"0\""},
      {"--key-rate=-30", "--key-rate \"-30\""},
      {"--key-rate=", "--key-rate \"\""},
      {"--resample=fast", "--resample \"fast\" is not a number"},
      {"--resample=0", "--resample \"0\""},
      {"--resample=30 --key-rate=60", "--resample takes the capture's own frame rate"},
      {"--units=furlongs", "--units \"furlongs\" is neither"},
      {"--units=0", "--units \"0\""},
      {"--reduce=fast", "--reduce \"fast\" is neither \"default\" nor a tolerance"},
      {"--reduce=0mm", "--reduce \"0mm\""},
      {"--reduce=1mm,1mm", "--reduce \"1mm,1mm\""},
      {"--up=z", "--up \"z\" is neither \"capture\" nor \"y\""},
      {"--up=", "--up \"\" is neither"},
      {"--rows=Whole", "--rows \"Whole\" is neither \"relative\" nor \"whole\""},
      {"--verify=abc", "--verify needs a tolerance in millimetres"},
      {"--verify=-1", "--verify needs a tolerance in millimetres"},
      {"--verify=", "--verify needs a tolerance in millimetres"},
      // A separate number that names no file is the tolerance misspelt.
      {"--verify 0.1", "as --verify=0.1, and there is no capture '0.1'"},
  };
  for (const auto& c : cases) {
    testing::ScratchDir scratch;
    // The arguments are left unquoted on purpose: "--verify 0.1" and the pair of --resample and
    // --key-rate have to reach the host as two words each.
    const HostRun r = runHost(scratch, std::string(c.arguments) + " -o " +
                                           quoted(testing::dirOf(scratch)) + " " + quoted(SAMPLE));
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_EQ(testing::listDir(testing::dirOf(scratch)), std::vector<std::string>{}) << c.arguments;
  }
}

// Two conversions with the same options, one of them with variables set that ask for another rate,
// other units and the base pose. The proof must pass and the hips' file must match the run without
// them.
TEST(HostVerify, TheCommandLineAloneSetsTheModule) {
  // A variable left in the environment does not change the conversion: without
  // --key-rate the files are keyed at 25 per second, as the proof assumes.
  testing::ScratchDir plain;
  // The reference run is given no variables by the test; the one below passes them as runHost's
  // third argument, a list of assignments separated by spaces.
  ASSERT_EQ(runHost(plain, "-q -o " + quoted(testing::dirOf(plain)) + " " + quoted(SAMPLE)).status,
            0);
  testing::ScratchDir scratch;
  const HostRun r =
      runHost(scratch, "-q --verify -o " + quoted(testing::dirOf(scratch)) + " " + quoted(SAMPLE),
              "PELLMORA_KEY_RATE=30 PELLMORA_UNITS=metres PELLMORA_WITH_BASE=1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::readFile(scratch.path("Hips.mot")), testing::readFile(plain.path("Hips.mot")));
}

// Resampled at the capture's own rate, through the module's environment, the files are
// those of --key-rate=capture byte for byte; at a quarter of it, a quarter of the keys.
TEST(HostResample, AtTheCapturesRateTodaysKeysAndBelowItFewer) {
  // Converts the sample into the given folder with one set of options. A failed run is recorded
  // with its option but does not end the test, so the comparisons below still report which files
  // differ.
  const auto convert = [](const testing::ScratchDir& out, const std::string& option) {
    const HostRun r =
        runHost(out, "-q " + option + " -o " + quoted(testing::dirOf(out)) + " " + quoted(SAMPLE));
    EXPECT_EQ(r.status, 0) << option << ": " << r.err;
  };
  testing::ScratchDir keyed;
  testing::ScratchDir same;
  testing::ScratchDir fewer;
  convert(keyed, "--key-rate=capture --unwrap");
  convert(same, "--resample=30 --unwrap");
  convert(fewer, "--resample=7.5");
  const std::vector<std::string> files = testing::listDir(testing::dirOf(keyed));
  // An empty listing would let the loop below pass without comparing a file.
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(testing::listDir(testing::dirOf(same)), files);
  EXPECT_EQ(testing::listDir(testing::dirOf(fewer)), files);
  for (const std::string& file : files) {
    EXPECT_EQ(testing::readFile(same.path(file)), testing::readFile(keyed.path(file))) << file;
    // A rate of 7.5 is a quarter of 30, so 75 keys replace 300. A file also has parts that do not
    // shrink with its keys, so the test asks for less than a third of the size, not a quarter.
    EXPECT_LT(testing::readFile(fewer.path(file)).size() * 3,
              testing::readFile(keyed.path(file)).size())
        << file;
  }
}

// A variable of the user's that the command line replaces (or leaves unset) is named on
// stderr, once; one holding what the module is handed anyway is not.
TEST(HostVerify, SaysWhichVariablesOfTheEnvironmentItReplaces) {
  // `said` is the whole of the expected stderr, not a fragment. The last two rows cover variables
  // that agree with the command line: the same rate as the option, and zeros where the option is
  // not given.
  const struct {
    const char* environment;
    const char* options;
    const char* said;  // null: nothing about the environment
  } cases[] = {
      {"PELLMORA_KEY_RATE=capture", "--key-rate=30",
       "pellmora-host: PELLMORA_KEY_RATE=capture in the environment is replaced by "
       "--key-rate=30\n"},
      {"PELLMORA_KEY_RATE=capture", "",
       "pellmora-host: PELLMORA_KEY_RATE=capture in the environment is not used: the conversion "
       "takes its options from the command line (no --key-rate)\n"},
      {"PELLMORA_UNWRAP=yes", "--unwrap",
       "pellmora-host: PELLMORA_UNWRAP=yes in the environment is replaced by --unwrap\n"},
      {"PELLMORA_TAKE=2", "",
       "pellmora-host: PELLMORA_TAKE=2 in the environment is not used: the conversion takes its "
       "options from the command line (no --take)\n"},
      {"PELLMORA_RESAMPLE=30", "",
       "pellmora-host: PELLMORA_RESAMPLE=30 in the environment is not used: the conversion "
       "takes its options from the command line (no --resample)\n"},
      {"PELLMORA_UP=y", "",
       "pellmora-host: PELLMORA_UP=y in the environment is not used: the conversion takes its "
       "options from the command line (no --up)\n"},
      {"PELLMORA_UP=capture", "--up=y",
       "pellmora-host: PELLMORA_UP=capture in the environment is replaced by --up=y\n"},
      {"PELLMORA_KEY_RATE=30", "--key-rate=30", nullptr},
      {"PELLMORA_TAKE=0 PELLMORA_FILL_GAPS=0", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + " " + c.options);
    testing::ScratchDir scratch;
    const HostRun r = runHost(scratch,
                              std::string("-q ") + c.options + " -o " +
                                  quoted(testing::dirOf(scratch)) + " " + quoted(SAMPLE),
                              c.environment);
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared for equality, so a message printed twice or an extra line fails as well. The -q
    // keeps other output from mixing in; a null `said` demands an empty stderr.
    EXPECT_EQ(r.err, c.said ? c.said : "");
  }
}

// Rows that repeat their base pose: --rows=whole reaches the module (with-base then
// writes the plain files), the proof and the check, which answers rows-hold-pose and
// base-position with what the option did.
TEST(HostRows, WholeRowsThroughTheModuleTheProofAndTheCheck) {
  // Holds the input capture apart from the output folders, and is passed again as the scratch
  // folder of the check runs.
  testing::ScratchDir input;
  const std::string capture = input.path("held.htr");
  // The first row of A and of B repeats the base pose, and B keeps its offset of 389 in both rows.
  // Read as relative to the base, B would sit at 389 + 389 = 778 from its parent; read as whole,
  // at 389.
  testing::writeFile(capture,
                     "# c\n[Header]\nNumFrames 2\nDataFrameRate 30\n"
                     "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n[BasePosition]\n"
                     "A 0 950 0 0 0 10 1\nB 0 389 0 0 0 -20 1\n"
                     "[A]\n1 0 950 0 0 0 10 1\n2 5 960 0 0 0 12 1\n"
                     "[B]\n1 0 389 0 0 0 -20 1\n2 0 389 0 0 0 -25 1\n");
  // Converts with a proof and returns both motion files joined, so one string comparison covers
  // the pair. The lambda returns a value, which rules out GoogleTest's ASSERT macros inside it.
  const auto convert = [&](const testing::ScratchDir& out, const std::string& options) {
    const HostRun r = runHost(out, "-q --verify " + options + " -o " + quoted(testing::dirOf(out)) +
                                       " " + quoted(capture));
    EXPECT_EQ(r.status, 0) << options << ": " << r.err;
    return testing::readFile(out.path("A.mot")) + testing::readFile(out.path("B.mot"));
  };
  testing::ScratchDir plain, whole, composed;
  const std::string files = convert(plain, "");
  // Rows taken as whole already contain the base pose, so adding --with-base has nothing left to
  // compose and the files equal the plain ones.
  EXPECT_EQ(convert(whole, "--rows=whole --with-base"), files);
  // The counterpart: without --rows=whole the base is composed with the rows, and the files must
  // change. It shows that the equality above comes from the option and not from --with-base being
  // ignored.
  EXPECT_NE(convert(composed, "--with-base"), files);
  // Runs the check without an output folder and returns the capture's part of the report. Status 0
  // is expected although findings are present: they inform and do not fail the check. The return
  // by value copies the part out of the temporary document.
  const auto findings = [&](const std::string& options) {
    const HostRun r = runHost(input, "--check --json " + options + " " + quoted(capture));
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out).at("captures").at(0);
  };
  // Gives the message of the first finding with this code, or an empty string if there is none. An
  // empty string fails the searches below, so a missing finding is not overlooked.
  const auto message = [](const nlohmann::json& report, const char* code) {
    for (const auto& f : report.at("findings"))
      if (f.at("code") == code) return f.at("message").get<std::string>();
    return std::string();
  };
  const nlohmann::json relative = findings("");
  EXPECT_NE(message(relative, "rows-hold-pose").find("would double the skeleton"),
            std::string::npos);
  const nlohmann::json held = findings("--rows=whole");
  // rfind with position 0 can match only at the very start, so this is a test for a prefix; 0u is
  // the position found.
  EXPECT_EQ(message(held, "rows-hold-pose").rfind("--rows=whole: ", 0), 0u);
  EXPECT_EQ(message(held, "base-position").rfind("--rows=whole: ", 0), 0u);
  // An option that adds an entry to the account puts it at the end: the four standing entries come
  // first, then "rows" here or "keys" for a reduction.
  EXPECT_EQ(held.at("account").back().at("quantity"), "rows");
}

// The account tells, for each quantity, what the capture declared, what had to be assumed, what
// was used and which option chose it. The sample declares a rate of 30, and three ways of choosing
// the key rate are checked against that.
TEST(HostAccount, SaysWhatWasDeclaredAssumedAndChosen) {
  const struct {
    const char* options;
    const char* keyRateUsed;
    const char* keyRateOption;  // null: none
    const char* noteStart;      // the key-rate note's message
  } cases[] = {
      {"", "25 keys per second (the motion file's rate)", nullptr, "DataFrameRate is 30"},
      {"--key-rate=capture", "30 keys per second", "key-rate=capture",
       "--key-rate=capture: 30 keys per second"},
      {"--resample=15", "resampled from 30 frames per second to 15 keys per second", "resample=15",
       "--resample=15: resampled from 30 frames per second"},
  };
  for (const auto& c : cases) {
    testing::ScratchDir scratch;
    const HostRun r =
        runHost(scratch, std::string("--check --json ") + c.options + " " + quoted(SAMPLE));
    ASSERT_EQ(r.status, 0) << r.err;
    // A copy, because a reference would point into the parsed temporary, gone by the next
    // statement; `rate` may then refer into the copy.
    const auto capture = nlohmann::json::parse(r.out).at("captures").at(0);
    const auto& rate = capture.at("account").at(0);
    EXPECT_EQ(rate.at("quantity"), "key rate");
    EXPECT_EQ(rate.at("declared"), "30");
    // Nothing is assumed when the capture itself declares the rate.
    EXPECT_TRUE(rate.at("assumed").is_null());
    EXPECT_EQ(rate.at("used"), c.keyRateUsed);
    if (c.keyRateOption) {
      EXPECT_EQ(rate.at("option"), c.keyRateOption);
    } else {
      EXPECT_TRUE(rate.at("option").is_null());
    }
    std::vector<std::string> quantities;
    for (const auto& e : capture.at("account")) quantities.push_back(e.at("quantity"));
    // Compares names and order together. Other tests read the key rate as the first entry and an
    // option's own entry as the last, so a reordering would mislead them.
    EXPECT_EQ(quantities,
              (std::vector<std::string>{"key rate", "units", "up axis", "rotation order"}));
    // Without this flag a report lacking the key-rate finding would pass, since the loop would
    // then check nothing.
    bool found = false;
    for (const auto& f : capture.at("findings")) {
      if (f.at("code") != "key-rate") continue;
      found = true;
      EXPECT_EQ(f.at("message").get<std::string>().rfind(c.noteStart, 0), 0u) << f.at("message");
    }
    EXPECT_TRUE(found) << c.options;
  }
}

// The check's estimate counts the keys the resampling writes: walk.htr's 21 files of 300
// frames at 30 per second hold 300 keys each at the capture's rate, 75 at a quarter of
// it; --max-output, which refuses the capture keyed a frame, then admits it.
TEST(HostResample, TheOutputEstimateCountsTheResampledKeys) {
  // Keying at 25 per second changes when the keys fall, not how many there are, so no option still
  // means 300. Halving the rate to 15 gives 150.
  const struct {
    const char* option;
    int keys;  // of each file
  } cases[] = {{"", 300}, {"--resample=30", 300}, {"--resample=15", 150}, {"--resample=7.5", 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    testing::ScratchDir scratch;
    const HostRun r =
        runHost(scratch, std::string("--check --json ") + c.option + " " + quoted(SAMPLE));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out).at("captures").at(0).at("outputBytes"),
              21 * estimatedMotionFileBytes(c.keys));
    // The same check as text: the figure people read has to be the one in the JSON report.
    const HostRun text =
        runHost(scratch, std::string("--check ") + c.option + " " + quoted(SAMPLE));
    EXPECT_NE(
        text.out.find("output: about " + std::to_string(21 * estimatedMotionFileBytes(c.keys)) +
                      " bytes of motion files"),
        std::string::npos)
        << text.out;
  }
  // 1M lies between the quarter's 331800 bytes and the 1295700 of a key a frame.
  testing::ScratchDir refused;
  // Per file the two estimates are 1295700 / 21 = 61700 and 331800 / 21 = 15800 bytes. The limit
  // falls between the totals whether M is read as 1000000 or 1048576.
  const HostRun keyed = runHost(
      refused, "--max-output=1M -o " + quoted(testing::dirOf(refused)) + " " + quoted(SAMPLE));
  EXPECT_NE(keyed.status, 0);
  EXPECT_NE(keyed.err.find("not converted: --max-output"), std::string::npos) << keyed.err;
  // The limit is applied before writing, so a refused conversion leaves no partial output.
  EXPECT_TRUE(testing::listDir(testing::dirOf(refused)).empty());
  testing::ScratchDir admitted;
  const HostRun resampled =
      runHost(admitted, "-q --max-output=1M --resample=7.5 -o " + quoted(testing::dirOf(admitted)) +
                            " " + quoted(SAMPLE));
  EXPECT_EQ(resampled.status, 0) << resampled.err;
  EXPECT_EQ(testing::listDir(testing::dirOf(admitted)).size(), 21u);
}

// A small Z-up capture: the hips 950 up Z, their base turning the bone axis Y to Z, the
// chest on them, both moving; `up` is its GlobalAxisofGravity.
std::string upCapture(const char* up) {
  // Only the declared axis varies; the rows are the same for each `up`, which must not be null.
  // The base turns the hips by 90 degrees about X, so the chest's 100 along the bone's Y points up
  // Z, at 950 + 100 = 1050. The leading std::string makes the + signs join strings, not pointers.
  return std::string(
             "# c\n[Header]\nNumFrames 3\nEulerRotationOrder ZYX\nRotationUnits Degrees\n") +
         "GlobalAxisofGravity " + up +
         "\n[SegmentNames&Hierarchy]\nHips GLOBAL\nChest Hips\n[BasePosition]\n"
         "Hips 0 0 950 90 0 0 10\nChest 0 100 0 0 0 0 20\n"
         "[Hips]\n1 10 20 5 0 30 0 1\n2 20 25 6 3 40 1 1\n3 30 30 4 5 50 2 1\n"
         "[Chest]\n1 0 0 0 0 0 0 1\n2 0 0 0 10 0 5 1\n3 0 0 0 20 0 10 1\n";
}

// --up=y turns a Z-up capture, proved with and without the base pose, and says so in the
// account; a Y-up one is written as without it; an X-up one is refused, converting and
// checking alike, with the reason.
TEST(HostUp, TurnsAZUpCaptureProvedAndRefusesAnXUpOne) {
  testing::ScratchDir input;
  for (const char* up : {"Z", "Y", "X"})
    testing::writeFile(input.path(std::string(up) + ".htr"), upCapture(up));
  for (const char* option : {"--up=y", "--up=y --with-base", "--up=y --with-base --unwrap"}) {
    SCOPED_TRACE(option);
    testing::ScratchDir out;
    const HostRun r =
        runHost(out, std::string("--json --verify ") + option + " -o " +
                         quoted(testing::dirOf(out)) + " " + quoted(input.path("Z.htr")));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto capture = nlohmann::json::parse(r.out).at("captures").at(0);
    EXPECT_TRUE(capture.at("conversion").at("verify").at("passed").get<bool>());
    // Set when the up-axis entry is met, so that a report without one fails instead of skipping
    // the checks in the loop.
    bool accounted = false;
    for (const auto& e : capture.at("account")) {
      if (e.at("quantity") != "up axis") continue;
      accounted = true;
      EXPECT_EQ(e.at("declared"), "Z");
      EXPECT_EQ(e.at("option"), "up=y");
      EXPECT_EQ(e.at("used").get<std::string>().rfind("Z up turned to Y up: ", 0), 0u) << e;
    }
    EXPECT_TRUE(accounted) << r.out;
    // Turned: the hips' file is not the unturned one.
    testing::ScratchDir plain;
    // The comparison run takes over --with-base when the tested option has it; otherwise the files
    // would differ by the base pose and prove nothing about the turning.
    ASSERT_EQ(
        runHost(plain,
                "-q -o " + quoted(testing::dirOf(plain)) + " " + quoted(input.path("Z.htr")) +
                    (std::string(option).find("base") != std::string::npos ? " --with-base" : ""))
            .status,
        0);
    EXPECT_NE(testing::readFile(out.path("Hips.mot")), testing::readFile(plain.path("Hips.mot")));
  }
  // "walk" stands for the sample, while the other name is a file in the input folder. Both
  // captures declare Y up, so the runs with and without --up=y must list the same files with the
  // same bytes.
  for (const char* path : {"Y.htr", "walk"}) {
    const std::string capture = std::string(path) == "walk" ? SAMPLE : input.path(path);
    testing::ScratchDir turned;
    testing::ScratchDir plain;
    ASSERT_EQ(
        runHost(turned, "-q --up=y -o " + quoted(testing::dirOf(turned)) + " " + quoted(capture))
            .status,
        0);
    ASSERT_EQ(
        runHost(plain, "-q -o " + quoted(testing::dirOf(plain)) + " " + quoted(capture)).status, 0);
    const std::vector<std::string> files = testing::listDir(testing::dirOf(plain));
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(testing::listDir(testing::dirOf(turned)), files);
    for (const std::string& file : files)
      EXPECT_EQ(testing::readFile(turned.path(file)), testing::readFile(plain.path(file))) << file;
  }
  // One text for both paths: the conversion prints it behind its result code, and the check gives
  // it alone as "refused".
  const std::string refusal =
      "up y: the capture declares X up (GlobalAxisofGravity X); only a Z-up capture is turned";
  testing::ScratchDir out;
  const HostRun converted =
      runHost(out, "--up=y -o " + quoted(testing::dirOf(out)) + " " + quoted(input.path("X.htr")));
  EXPECT_EQ(converted.status, 1);
  // The refusal arrives on stdout as a conversion result with status 1, unlike a bad option value,
  // which goes to stderr with status 2.
  EXPECT_NE(converted.out.find("result 3: ACTIVATION_FAILED: " + refusal), std::string::npos)
      << converted.out;
  EXPECT_EQ(testing::listDir(testing::dirOf(out)), std::vector<std::string>{});
  const HostRun checked = runHost(out, "--check --json --up=y " + quoted(input.path("X.htr")));
  // The check still prints a complete JSON report although it exits with 1, so the reason can be
  // read from it.
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(nlohmann::json::parse(checked.out).at("captures").at(0).at("refused"), refusal);
}

// The proof of a resampled conversion, as the host reports it: at the keys, the keys and
// bytes against one key per frame, the deviation at the frames between the keys and
// after the last one. The BVH sample's rate comes from its Frame Time.
TEST(HostResample, TheProofReportsTheKeysBytesAndDeviation) {
  const std::string bvh = testing::bvhSamplesDir() + "/sinusoidal.bvh";
  // In the sample, keys 0.1 s apart run from 0 to 9.9 s, which makes 100. The last lies on the
  // 298th frame, leaving 2 of the 300 behind it. In the BVH file 1.95 s is the 118th frame of 120,
  // again leaving 2.
  const struct {
    std::string path;
    const char* rate;
    int segments;
    int keys;    // per channel
    int frames;  // of the capture
    int afterLast;
    const char* used;  // the account's key rate
  } cases[] = {
      {SAMPLE, "10", 21, 100, 300, 2, "resampled from 30 frames per second to 10 keys per second"},
      // 120 frames at 60 per second, keys 1/20 s apart to 1.95 s.
      {bvh, "20", 4, 40, 120, 2, "resampled from 60 frames per second to 20 keys per second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (!testing::fileExists(c.path)) GTEST_SKIP() << c.path << " missing; the sample passed";
    testing::ScratchDir out;
    // Shared by the JSON run and the text run, so both describe the same conversion into the same
    // folder.
    const std::string run = std::string("--verify --resample=") + c.rate + " -o " +
                            quoted(testing::dirOf(out)) + " " + quoted(c.path);
    const HostRun json = runHost(out, "--json " + run);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto capture = nlohmann::json::parse(json.out).at("captures").at(0);
    EXPECT_EQ(capture.at("account").at(0).at("used"), c.used);
    const auto& v = capture.at("conversion").at("verify");
    EXPECT_TRUE(v.at("passed").get<bool>());
    EXPECT_TRUE(v.at("atKeys").get<bool>());
    // For a proof at the keys, "frames" counts the key times compared, not the capture's frames.
    EXPECT_EQ(v.at("frames"), c.keys);
    // Six channels per segment: 6 x 21 x 100 = 12600 of 37800 keys for the sample, 6 x 4 x 40 =
    // 960 of 2880 for the BVH file. Both are a third, hence the fixed 0.333 expected in the text
    // below.
    EXPECT_EQ(v.at("keysWritten"), 6 * c.segments * c.keys);
    EXPECT_EQ(v.at("keysOneKeyPerFrame"), 6 * c.segments * c.frames);
    long long bytes = 0;
    // Adds up the real file sizes, so the reported byte count is checked against the disk. This
    // works only while the output folder holds nothing but the written files.
    for (const std::string& name : testing::listDir(testing::dirOf(out)))
      bytes += static_cast<long long>(testing::readFile(out.path(name)).size());
    EXPECT_EQ(v.at("bytesWritten"), bytes);
    // A third of the keys does not give a third of the bytes, because part of each file is
    // independent of the key count; a factor above 2 is what is required.
    EXPECT_GT(v.at("bytesOneKeyPerFrame").get<long long>(), 2 * bytes);
    // Counts the frames from the first up to the last key, those on a key included: 300 - 2 = 298
    // for the sample.
    EXPECT_EQ(v.at("deviationFrames"), c.frames - c.afterLast);
    EXPECT_EQ(v.at("framesAfterLastKey"), c.afterLast);
    // At the keys only rounding separates the joints from the capture; between them the motion
    // left out shows. The factor of ten makes sure that the two figures are not measured at the
    // same times.
    EXPECT_GT(v.at("deviationMm").get<double>(), 10 * v.at("maxDistanceMm").get<double>());
    EXPECT_FALSE(v.at("deviationJoint").is_null());
    EXPECT_FALSE(v.at("afterLastKeyJoint").is_null());

    const HostRun text = runHost(out, run);
    ASSERT_EQ(text.status, 0) << text.err;
    // The numbers are taken from the JSON run through dump(), so the text report has to agree with
    // it digit for digit.
    for (const std::string& part :
         {"proof at the keys: " + std::to_string(c.segments) + " segments, " +
              std::to_string(c.keys) + " keys; ",
          "  keys written " + v.at("keysWritten").dump() + " of " +
              v.at("keysOneKeyPerFrame").dump() + " with one key per frame (0.333), bytes " +
              v.at("bytesWritten").dump() + " of " + v.at("bytesOneKeyPerFrame").dump() + "\n",
          "  between the keys, at the capture frames (" + v.at("deviationFrames").dump() +
              " frames): largest joint distance ",
          "; after the last key, its value held (" + std::to_string(c.afterLast) + " frames): "})
      EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
  }
}

}  // namespace
}  // namespace pellmora

namespace pellmora {
namespace {

// Every key line of the keyed channels (0 to 5) of the motion files in `dir`.
std::size_t keyedKeys(const std::string& dir) {
  // Counts keys by reading the files back instead of trusting the host's report. Every file in
  // `dir` is read, so it should hold one conversion's output only.
  std::size_t keys = 0;
  for (const std::string& name : testing::listDir(dir)) {
    std::string file = dir;
    file += "/";
    file += name;
    const std::string text = testing::readFile(file);
    for (int channel = 0; channel < MOTION_KEYED_CHANNEL_COUNT; ++channel)
      keys += testing::keyValues(text, channel).size();
  }
  return keys;
}

// At the default tolerance the sample and the shared captures write at least five times
// fewer keys than one per frame, the proof passing within it; the plain conversion after
// one reduced is today's, byte for byte.
TEST(HostReduce, FiveTimesFewerKeysProvedAndTheDefaultUnchanged) {
  bool allThere = false;
  for (const std::string& path : captures(&allThere)) {
    testing::ScratchDir plain;
    testing::ScratchDir reduced;
    ASSERT_EQ(runHost(plain, "-q -o " + quoted(testing::dirOf(plain)) + " " + quoted(path)).status,
              0);
    const HostRun r = runHost(reduced, "--json --reduce --verify -o " +
                                           quoted(testing::dirOf(reduced)) + " " + quoted(path));
    ASSERT_EQ(r.status, 0) << path << "\n" << r.err;
    const auto capture = nlohmann::json::parse(r.out).at("captures").at(0);
    const auto& proof = capture.at("conversion").at("verify");
    EXPECT_TRUE(proof.at("passed").get<bool>()) << path;
    // A bare --reduce must report the default tolerance; the account further down spells out the
    // same default in full.
    EXPECT_EQ(proof.at("reduceToleranceMm").get<double>(), 0.5);
    // The rounding bound comes on top of the tolerance, as a joint may use up both.
    EXPECT_LE(proof.at("maxDistanceMm").get<double>(), 0.5 + proof.at("maxBoundMm").get<double>());
    const std::size_t full = keyedKeys(testing::dirOf(plain));
    const std::size_t fewer = keyedKeys(testing::dirOf(reduced));
    // Multiplying the smaller count avoids the truncation of an integer division. The sample has
    // 21 x 6 x 300 = 37800 keys in full, so at most 7560 may remain.
    EXPECT_GE(full, 5 * fewer) << path << ": " << full << " keys, reduced " << fewer;
    const auto& keys = capture.at("account").back();
    EXPECT_EQ(keys.at("quantity"), "keys");
    EXPECT_EQ(keys.at("used"),
              "reduced within 0.5 mm and 0.05 degrees of the capture at every joint and frame");
    EXPECT_EQ(keys.at("option"), "reduce=0.5mm,0.05deg");
    // A second plain conversion, made after the reduced one, to show that the reduction leaves
    // nothing behind that changes later runs.
    testing::ScratchDir again;
    ASSERT_EQ(runHost(again, "-q -o " + quoted(testing::dirOf(again)) + " " + quoted(path)).status,
              0);
    for (const std::string& name : testing::listDir(testing::dirOf(plain)))
      EXPECT_EQ(testing::readFile(again.path(name)), testing::readFile(plain.path(name))) << name;
  }
  if (!allThere) GTEST_SKIP() << "shared captures missing; the sample passed";
}

// The text report names the tolerance in the proof's line and the account; the module
// takes it from PELLMORA_REDUCE, which the command line sets (and names when it replaces it).
TEST(HostReduce, TheReportSaysReducedWithinTolAndTheEnvironmentCarriesIt) {
  testing::ScratchDir scratch;
  // The variable asks for a coarser tolerance than the option, so a report of 0.3 mm shows that
  // the option won.
  const HostRun r = runHost(scratch,
                            "--reduce=0.3mm,0.02deg --verify -o " +
                                quoted(testing::dirOf(scratch)) + " " + quoted(SAMPLE),
                            "PELLMORA_REDUCE=5mm");
  ASSERT_EQ(r.status, 0) << r.err;
  // Two separate allowances: the 0 mm is the tolerance of a --verify given without a value, the
  // 0.3 mm that of the reduction.
  EXPECT_NE(r.out.find(" mm, plus 0 mm, plus 0.3 mm: reduced within it)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  keys: declared none; reduced within 0.3 mm and 0.02 degrees of the "
                       "capture at every joint and frame (--reduce=0.3mm,0.02deg)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("PELLMORA_REDUCE=5mm in the environment is replaced by "
                       "--reduce=0.3mm,0.02deg"),
            std::string::npos)
      << r.err;
  testing::ScratchDir byFlag;
  ASSERT_EQ(
      runHost(byFlag, "-q --reduce -o " + quoted(testing::dirOf(byFlag)) + " " + quoted(SAMPLE))
          .status,
      0);
  const std::string hips = testing::readFile(byFlag.path("Hips.mot"));
  // One key per frame would give 300 here, so fewer shows that the bare flag reduced the keys even
  // with no tolerance written out.
  EXPECT_LT(testing::keyValues(hips, 0).size(), 300u);
  EXPECT_NE(hips.find(" 1 0 0 0 "), std::string::npos);  // Hermite keys with their tangents
}

}  // namespace
}  // namespace pellmora

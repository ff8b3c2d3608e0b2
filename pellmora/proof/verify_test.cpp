// The proof of a conversion: it passes on the sample and the shared captures
// with every option, and it fails, naming the joint, where a motion file is
// not what the capture says.

#include "pellmora/proof/verify.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pellmora/convert/pipeline.h"
#include "pellmora/envelope/envelope.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/run/conversion_run.h"
#include "pellmora/run/file_check.h"
#include "pellmora/testing/conversion_options_of.h"
#include "pellmora/testing/motion_lines.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

// Converts the capture at `path` into `out` with `options`, as the module does.
void convert(const std::string& path, const ConversionOptions& options,
             const testing::ScratchDir& out) {
  auto area = std::make_unique<WorkArea>();
  ASSERT_EQ(htrLoadFile(area.get(), path.c_str()), 1) << path;
  HtrScanNotes notes;
  const int sections = htrScanNoted(area.get(), &notes);
  SettledConversion settled;
  std::string error;
  ASSERT_EQ(settleConversion(area.get(), &notes, sections, &options, &settled, &error), 1) << error;
  ASSERT_EQ(
      writeMotionFiles(area.get(), sections, testing::prefixOf(out).c_str(), 2, nullptr, &settled),
      1)
      << path;
}

using testing::optionsOf;

struct NamedOptions {
  const char* what;
  ConversionOptions options;
};

std::vector<NamedOptions> everyOption() {
  return {
      {"default", optionsOf("25", "capture", false, false)},
      {"key-rate capture", optionsOf("capture", "capture", false, false)},
      {"key-rate 120", optionsOf("120", "capture", false, false)},
      {"unwrap", optionsOf("25", "capture", true, false)},
      {"units metres", optionsOf("25", "metres", false, false)},
      {"units 0.01", optionsOf("25", "0.01", false, false)},
      {"with-base", optionsOf("25", "capture", false, true)},
      {"all", optionsOf("capture", "metres", true, true)},
  };
}

std::vector<std::string> captures(bool* allThere, std::string* dir) {
  *dir = pellmora::testing::htrSamplesDir();
  std::vector<std::string> paths = {std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr"};
  *allThere = true;
  for (const char* name : {"/egnaro_skel_anim.htr", "/maya_export.htr", "/xbot_anim1.HTR"}) {
    if (testing::fileExists(*dir + name)) {
      paths.push_back(*dir + name);
    } else {
      *allThere = false;
    }
  }
  return paths;
}

TEST(VerifyConversion, PassesOnEveryCaptureWithEveryOption) {
  bool allThere = false;
  std::string dir;
  for (const std::string& path : captures(&allThere, &dir)) {
    for (const NamedOptions& o : everyOption()) {
      testing::ScratchDir out;
      convert(path, o.options, out);
      VerifyResult result;
      EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), &o.options,
                                 VERIFY_DEFAULT_TOLERANCE_MM, &result),
                1)
          << path << " " << o.what << ": " << result.error << " " << result.maxDistanceMm
          << " mm at " << result.distanceJoint;
      EXPECT_TRUE(result.error.empty()) << result.error;
      EXPECT_GT(result.segments, 0) << path;
      EXPECT_GT(result.frames, 0) << path;
      EXPECT_LT(result.maxRotationDegrees, 0.01) << path << " " << o.what;
    }
  }
  if (!allThere) GTEST_SKIP() << "shared captures missing from " << dir << "; the sample passed";
}

// Two segments, the child 10 units along Y of the root, the root turning.
constexpr const char* SMALL =
    "# c\n[Header]\nNumFrames 4\nDataFrameRate 30\nEulerRotationOrder ZYX\n"
    "RotationUnits Degrees\nCalibrationUnits cm\n"
    "[SegmentNames&Hierarchy]\nHips GLOBAL\nChest Hips\n[BasePosition]\n"
    "Hips 0 0 0 0 0 0 10\nChest 0 10 0 0 0 0 20\n"
    "[Hips]\n1 0 0 0 0 0 0 1\n2 1 0 0 0 0 10 1\n3 2 0 0 0 0 20 1\n4 3 0 0 0 0 30 1\n"
    "[Chest]\n1 0 0 0 0 0 0 1\n2 0 0 0 5 0 0 1\n3 0 0 0 10 0 0 1\n4 0 0 0 15 0 0 1\n";

class VerifySmall : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(input.path("small.htr"), SMALL);
    convert(capture(), ConversionOptions{}, out);
  }
  std::string capture() const {
    return input.path("small.htr");
  }
  // Replaces the first `from` in `file` by `to`.
  void alter(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = testing::readFile(out.path(file));
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    testing::writeFile(out.path(file), text);
  }
  VerifyResult verify(const ConversionOptions& options = ConversionOptions{},
                      double tolerance = VERIFY_DEFAULT_TOLERANCE_MM) {
    VerifyResult result;
    (void)verifyConversion(capture().c_str(), testing::dirOf(out).c_str(), &options, tolerance,
                           &result);
    return result;
  }
  testing::ScratchDir input;
  testing::ScratchDir out;
};

TEST_F(VerifySmall, PassesUnaltered) {
  const VerifyResult r = verify();
  EXPECT_TRUE(r.passed) << r.error;
  EXPECT_EQ(r.segments, 2);
  EXPECT_EQ(r.frames, 4);
  EXPECT_LT(r.maxDistanceMm, 0.001);
}

TEST_F(VerifySmall, OneAlteredKeyFailsNamingTheJoint) {
  const struct {
    const char* what;
    const char* file;
    const char* from;
    const char* to;
    const char* joint;
    int frame;
    double distance;  // capture units, hand-worked
    double degrees;
  } cases[] = {
      // Chest's X position at frame 3 (key 2 at 0.08 s) off by 0.0001: one unit, 10 mm.
      {"a position key", "Chest.mot", "  Key 0.000000 0.08 ", "  Key 0.000100 0.08 ", "Chest", 3,
       1.0, 0.0},
      // Hips' X at frame 2 off by 0.0005: five units; the child moves with it.
      {"a parent's position key", "Hips.mot", "  Key 0.000100 0.04 ", "  Key 0.000600 0.04 ",
       "Hips", 2, 5.0, 0.0},
  };
  for (const auto& c : cases) {
    SetUp();
    alter(c.file, c.from, c.to);
    const VerifyResult r = verify();
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_FALSE(r.passed) << c.what;
    EXPECT_EQ(r.distanceJoint, c.joint) << c.what;
    EXPECT_EQ(r.distanceFrame, c.frame) << c.what;
    EXPECT_NEAR(r.maxDistance, c.distance, 1e-3) << c.what;
    EXPECT_NEAR(r.maxDistanceMm, c.distance * 10.0, 1e-2) << c.what;  // centimetres
    EXPECT_NEAR(r.maxRotationDegrees, c.degrees, 1e-3) << c.what;
    // A tolerance above the fault passes it.
    EXPECT_TRUE(verify(ConversionOptions{}, c.distance * 10.0 + 1.0).passed) << c.what;
  }
}

TEST_F(VerifySmall, AnAlteredRotationTurnsTheChild) {
  // Hips' bank at frame 4 (key 3 at 0.12 s), 30 degrees about Z: bank -0.523599.
  // Set to 0: the root's rotation is 30 degrees off, and Chest, 10 units up,
  // moves by 2 * 10 * sin(15 degrees).
  alter("Hips.mot", "  Key -0.523599 0.12 ", "  Key 0.000000 0.12 ");
  const VerifyResult r = verify();
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.distanceJoint, "Chest");
  EXPECT_EQ(r.distanceFrame, 4);
  EXPECT_NEAR(r.maxDistance, 20.0 * std::sin(15.0 * DEG_TO_RAD), 1e-3);
  EXPECT_NEAR(r.maxRotationDegrees, 30.0, 1e-3);
}

TEST_F(VerifySmall, OptionsItWasNotMadeWithFail) {
  // Converted at 25 keys per second and x 0.0001: proved as made otherwise, it fails.
  const struct {
    const char* what;
    ConversionOptions options;
  } cases[] = {
      {"key-rate capture", optionsOf("capture", "capture", false, false)},
      {"units metres", optionsOf("25", "metres", false, false)},
      {"with-base", optionsOf("25", "capture", false, true)},
  };
  for (const auto& c : cases) {
    const VerifyResult r = verify(c.options);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_FALSE(r.passed) << c.what;
  }
}

TEST_F(VerifySmall, WhatCannotBeComparedIsAnError) {
  const struct {
    const char* what;
    const char* file;     // removed or damaged
    const char* damage;   // null: removed
    const char* message;  // part of the error
  } cases[] = {
      {"a file missing", "Chest.mot", nullptr, "Chest.mot: cannot open"},
      {"a file damaged", "Hips.mot", "QXMO\n3\n\nNumChannel 9\nChannel 0\n", "Hips.mot"},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.damage == nullptr) {
      ASSERT_EQ(std::remove(out.path(c.file).c_str()), 0);
    } else {
      testing::writeFile(out.path(c.file), c.damage);
    }
    const VerifyResult r = verify();
    EXPECT_FALSE(r.passed) << c.what;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.what << ": " << r.error;
  }
  VerifyResult r;
  EXPECT_EQ(verifyConversion(input.path("none.htr").c_str(), testing::dirOf(out).c_str(), nullptr,
                             VERIFY_DEFAULT_TOLERANCE_MM, &r),
            0);
  EXPECT_NE(r.error.find("cannot read the capture"), std::string::npos) << r.error;
  // The system's reason, as the conversion and the check say it; a directory opens but
  // cannot be read.
  for (const auto& [path, reason] : {std::pair{input.path("none.htr"), "No such file or directory"},
                                     std::pair{testing::dirOf(input), "Is a directory"}}) {
    EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), nullptr,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              0);
    EXPECT_EQ(r.error, std::string("cannot read the capture: ") + reason);
  }
}

// A capture that cannot be read fails the run, the check, the account and the proof with
// one reason, the run's, each caller saying it the way it always has.
TEST_F(VerifySmall, ACaptureThatCannotBeReadFailsEveryCallerWithTheRunsReason) {
  const std::string absent = input.path("none.htr");
  for (const std::string& path : {absent, testing::dirOf(input)}) {
    SCOPED_TRACE(path);
    ConversionRequest request;
    request.path = path;
    request.write = false;
    const ConversionResult run = runConversion(request);
    ASSERT_EQ(run.status.code, RunCode::CANNOT_READ);
    EXPECT_EQ(run.opened, path != absent);
    const std::string& reason = run.status.message;
    EXPECT_EQ(reason, path == absent ? "No such file or directory" : "Is a directory");
    CaptureReport report;
    std::string checkWhy;
    EXPECT_EQ(checkCaptureFile(path.c_str(), &report, &checkWhy), 0);
    EXPECT_EQ(checkWhy, reason);
    std::vector<ConversionAccountEntry> entries;
    std::string accountWhy;
    EXPECT_EQ(conversionAccountOfFile(path.c_str(), nullptr, &entries, &accountWhy), 0);
    EXPECT_EQ(accountWhy, "cannot read the capture: " + reason);
    std::string bothWhy, optionWhy;
    EXPECT_EQ(
        checkAndAccountCaptureFile(path.c_str(), nullptr, &report, &entries, &bothWhy, &optionWhy),
        0);
    EXPECT_EQ(bothWhy, reason);
    VerifyResult r;
    EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), nullptr,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              0);
    EXPECT_EQ(r.error, "cannot read the capture: " + reason);
    EXPECT_EQ(verifyScannedConversion(run, testing::dirOf(out).c_str(), nullptr,
                                      VERIFY_DEFAULT_TOLERANCE_MM, &r, 1),
              0);
    EXPECT_EQ(r.error, "cannot read the capture: " + reason);
  }
}

// The proof of a capture the run has scanned is the proof of the file, figure for figure.
TEST_F(VerifySmall, TheScannedCaptureProvesAsItsFile) {
  alter("Chest.mot", "  Key 0.000000 0.08 ", "  Key 0.000100 0.08 ");
  ConversionRequest request;
  request.path = capture();
  request.write = false;
  request.notes = true;
  const ConversionResult run = runConversion(request);
  ASSERT_EQ(run.status.code, RunCode::OK) << run.status.message;
  const VerifyResult fromFile = verify();
  for (const int threads : {1, 3}) {
    VerifyResult scanned;
    EXPECT_EQ(verifyScannedConversion(run, testing::dirOf(out).c_str(), nullptr,
                                      VERIFY_DEFAULT_TOLERANCE_MM, &scanned, threads),
              0);
    EXPECT_FALSE(scanned.passed);
    EXPECT_EQ(scanned.error, fromFile.error);
    EXPECT_EQ(scanned.worstRatio, fromFile.worstRatio);
    EXPECT_EQ(scanned.worstJoint, fromFile.worstJoint);
    EXPECT_EQ(scanned.fault.file, fromFile.fault.file);
    EXPECT_EQ(scanned.fault.key, fromFile.fault.key);
    EXPECT_EQ(scanned.maxDistanceMm, fromFile.maxDistanceMm);
  }
}

// Rows that repeat their base (the whole pose) and rows that are true changes from it:
// A at a base of 950 up, B 389 above it, C (no section) keeping its base pose.
constexpr const char* ROWS_HEADER =
    "# c\n[Header]\nNumFrames 3\nDataFrameRate 30\nEulerRotationOrder ZYX\n"
    "RotationUnits Degrees\nCalibrationUnits mm\n"
    "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\nC B\n[BasePosition]\n"
    "A 0 950 0 0 0 10 1\nB 0 389 0 0 0 -20 1\nC 0 100 0 0 0 0 1\n";
constexpr const char* ROWS_REPEATING =
    "[A]\n1 0 950 0 0 0 10 1\n2 5 960 0 0 0 12 1\n3 10 970 0 0 0 14 1\n"
    "[B]\n1 0 389 0 0 0 -20 1\n2 0 389 0 0 0 -25 1\n3 0 389 0 0 0 -30 1\n";
constexpr const char* ROWS_CHANGING =
    "[A]\n1 0 0 0 0 0 0 1\n2 5 10 0 0 0 2 1\n3 10 20 0 0 0 4 1\n"
    "[B]\n1 0 0 0 0 0 0 1\n2 0 0 0 0 0 -5 1\n3 0 0 0 0 0 -10 1\n";

// Both captures under both readings of the rows, with and without the base pose: each
// conversion proves against its own options. Under whole, with-base writes the very
// files without it; the proof under whole is the rows' own pose, so files that compose
// the base into rows that hold it fail there.
TEST(VerifyRows, EachReadingProvesItsOwnFiles) {
  testing::ScratchDir input;
  const struct {
    const char* what;
    const char* rows;
  } captures[] = {{"rows repeating the base", ROWS_REPEATING},
                  {"rows changing from the base", ROWS_CHANGING}};
  for (const auto& c : captures) {
    const std::string path = input.path("rows.htr");
    testing::writeFile(path, std::string(ROWS_HEADER) + c.rows);
    for (const int rows : {POSE_ROWS_RELATIVE, POSE_ROWS_WHOLE}) {
      std::string files[2];
      for (const bool withBase : {false, true}) {
        ConversionOptions o = optionsOf("25", "capture", false, withBase);
        o.rows = rows;
        testing::ScratchDir out;
        convert(path, o, out);
        VerifyResult r;
        EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), &o,
                                   VERIFY_DEFAULT_TOLERANCE_MM, &r),
                  1)
            << c.what << " rows " << rows << " with-base " << withBase << ": " << r.error << " "
            << r.maxDistanceMm;
        files[withBase ? 1 : 0] =
            testing::readFile(out.path("A.mot")) + testing::readFile(out.path("B.mot"));
      }
      // Under whole the base pose adds nothing to rows that give every part.
      EXPECT_EQ(files[0] == files[1], rows == POSE_ROWS_WHOLE) << c.what;
    }
    // Files composed with the base (relative) are not the rows' whole pose.
    ConversionOptions composed = optionsOf("25", "capture", false, true);
    testing::ScratchDir out;
    convert(path, composed, out);
    ConversionOptions whole = composed;
    whole.rows = POSE_ROWS_WHOLE;
    VerifyResult r;
    EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), &whole,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              0)
        << c.what;
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_GT(r.maxDistanceMm, 100.0) << c.what;
  }
}

// A chain of `joints` segments J0 (the root) to J<joints - 1>, each 120 mm from
// its parent, every joint turning a little about all three axes and the root
// moving, over `frames` frames with four decimals, as a capture writes them.
std::string chainCapture(int joints, int frames) {
  std::string text = "[Header]\nNumFrames " + std::to_string(frames) +
                     "\nDataFrameRate 60\nEulerRotationOrder ZYX\nRotationUnits Degrees\n"
                     "CalibrationUnits mm\n[SegmentNames&Hierarchy]\n";
  const auto name = [](int j) { return "J" + std::to_string(j); };
  for (int j = 0; j < joints; ++j) text += name(j) + " " + (j == 0 ? "GLOBAL" : name(j - 1)) + "\n";
  text += "[BasePosition]\n";
  for (int j = 0; j < joints; ++j)
    text += name(j) + " 0 " + (j == 0 ? "0" : "120") + " 0 0 0 0 120\n";
  char row[160];
  for (int j = 0; j < joints; ++j) {
    text += "[" + name(j) + "]\n";
    for (int f = 0; f < frames; ++f) {
      const double t = f / 60.0;
      const double root = j == 0 ? 1.0 : 0.0;
      (void)std::snprintf(row, sizeof row, "%d %.4f %.4f %.4f %.4f %.4f %.4f 1\n", f,
                          root * 400.0 * std::sin(0.3 * t), root * 1000.0 + 3.0 * std::sin(t),
                          root * 250.0 * std::cos(0.2 * t), 6.0 * std::sin(0.7 * t + j),
                          4.0 * std::sin(1.1 * t + 0.5 * j), 8.0 * std::cos(0.9 * t + j));
      text += row;
    }
  }
  return text;
}

// Adds `delta` to key `key` of channel `channel` of the motion file at `path`.
void alterKey(const std::string& path, int channel, int key, double delta) {
  std::string text = testing::readFile(path);
  std::size_t at = text.find("Channel " + std::to_string(channel) + "\n");
  ASSERT_NE(at, std::string::npos);
  for (int k = 0; k <= key; ++k) {
    at = text.find("  Key ", at + 1);
    ASSERT_NE(at, std::string::npos);
  }
  const std::size_t end = text.find(' ', at + 6);
  char value[32];
  (void)std::snprintf(value, sizeof value, "%f",
                      std::strtod(text.substr(at + 6, end - at - 6).c_str(), nullptr) + delta);
  text.replace(at + 6, end - at - 6, value);
  testing::writeFile(path, text);
}

// Deep and long: the text's rounding adds up along 40 joints and over a long
// capture, and stays within each joint's bound; one key changed by 1 mm or
// 0.01 rad fails all the same, naming that file, channel and key, while the
// joint farthest off is further down the chain.
TEST(VerifyBound, FaithfulDeepAndLongConversionsPassAndOneKeyFails) {
  const struct {
    const char* what;
    int joints;
    int frames;
  } shapes[] = {{"a 40-joint chain", 40, 300}, {"a long capture", 4, 20000}};
  for (const auto& shape : shapes) {
    testing::ScratchDir input;
    const std::string capture = input.path("chain.htr");
    testing::writeFile(capture, chainCapture(shape.joints, shape.frames));
    testing::ScratchDir out;
    convert(capture, ConversionOptions{}, out);
    VerifyResult r;
    EXPECT_EQ(verifyConversion(capture.c_str(), testing::dirOf(out).c_str(), nullptr,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              1)
        << shape.what << ": " << r.error << " " << r.worstDistanceMm << " mm of " << r.worstBoundMm
        << " at " << r.worstJoint << " frame " << r.worstFrame;
    EXPECT_LE(r.worstRatio, 1.0) << shape.what;
    EXPECT_GT(r.maxBoundMm, r.maxDistanceMm) << shape.what;
    EXPECT_LE(r.maxDistanceMm, r.maxDistanceBoundMm) << shape.what;
    EXPECT_EQ(r.boundedJoints, shape.joints) << shape.what;
    EXPECT_EQ(r.fault.segment, "") << shape.what;

    const int middle = shape.joints / 2;
    const int key = shape.frames / 3;
    const struct {
      const char* what;
      int channel;
      double delta;  // motion file units: 0.0001 is 1 mm here
    } changes[] = {{"1 mm on Y", 1, 0.0001}, {"0.01 rad of pitch", 4, 0.01}};
    for (const auto& change : changes) {
      testing::ScratchDir altered;
      convert(capture, ConversionOptions{}, altered);
      const std::string file = altered.path("J" + std::to_string(middle) + ".mot");
      alterKey(file, change.channel, key, change.delta);
      VerifyResult a;
      EXPECT_EQ(verifyConversion(capture.c_str(), testing::dirOf(altered).c_str(), nullptr,
                                 VERIFY_DEFAULT_TOLERANCE_MM, &a),
                0)
          << shape.what << ", " << change.what;
      EXPECT_TRUE(a.error.empty()) << a.error;
      EXPECT_EQ(a.fault.segment, "J" + std::to_string(middle)) << shape.what << ", " << change.what;
      EXPECT_EQ(a.fault.file, file);
      EXPECT_EQ(a.fault.take, 1);
      EXPECT_EQ(a.fault.channel, change.channel) << shape.what << ", " << change.what;
      EXPECT_EQ(a.fault.key, key) << shape.what << ", " << change.what;
      EXPECT_EQ(a.fault.frame, key) << shape.what;  // frames counted from 0 here
      EXPECT_GT(a.worstRatio, 1.0);
      EXPECT_FALSE(a.otherOptionsLikely) << shape.what << ", " << change.what;
      // The farthest joint is the chain's end, which the change carries along.
      EXPECT_EQ(a.distanceJoint, "J" + std::to_string(shape.joints - 1))
          << shape.what << ", " << change.what;
      EXPECT_EQ(a.distanceFrame, key);
    }
  }
}

// A take proved a window of frames at a time, its files read one at a time,
// gives the very figures and fault of the take proved at once.
TEST(VerifyBound, WindowsOfFramesGiveTheSameProof) {
  testing::ScratchDir input;
  const std::string capture = input.path("chain.htr");
  testing::writeFile(capture, chainCapture(6, 5000));
  const VerifyLimits small{6 * 49 * 1500.0, 1.0};  // windows of about 1500 frames
  for (const int altered : {-1, 3400}) {
    testing::ScratchDir out;
    convert(capture, ConversionOptions{}, out);
    if (altered >= 0) alterKey(out.path("J2.mot"), 5, altered, 0.01);
    VerifyResult whole;
    VerifyResult windowed;
    const int a = verifyConversion(capture.c_str(), testing::dirOf(out).c_str(), nullptr,
                                   VERIFY_DEFAULT_TOLERANCE_MM, &whole);
    const int b = verifyConversion(capture.c_str(), testing::dirOf(out).c_str(), nullptr,
                                   VERIFY_DEFAULT_TOLERANCE_MM, &windowed, {}, small);
    EXPECT_EQ(a, altered < 0 ? 1 : 0) << altered;
    EXPECT_EQ(a, b) << altered;
    EXPECT_EQ(whole.frames, windowed.frames);
    EXPECT_EQ(whole.maxDistance, windowed.maxDistance) << altered;
    EXPECT_EQ(whole.distanceJoint, windowed.distanceJoint);
    EXPECT_EQ(whole.distanceFrame, windowed.distanceFrame);
    EXPECT_EQ(whole.worstRatio, windowed.worstRatio) << altered;
    EXPECT_EQ(whole.worstJoint, windowed.worstJoint);
    EXPECT_EQ(whole.worstFrame, windowed.worstFrame);
    EXPECT_EQ(whole.maxBoundMm, windowed.maxBoundMm);
    EXPECT_EQ(whole.maxRotationDegrees, windowed.maxRotationDegrees);
    EXPECT_EQ(whole.farOffJoints, windowed.farOffJoints);
    EXPECT_EQ(windowed.fault.segment, altered < 0 ? "" : "J2") << altered;
    EXPECT_EQ(windowed.fault.key, altered < 0 ? 0 : altered);
    EXPECT_EQ(windowed.fault.channel, altered < 0 ? 0 : 5);
  }
}

TEST(VerifyBound, OptionsTheFilesWereNotMadeWithAreFarOff) {
  testing::ScratchDir input;
  const std::string capture = input.path("chain.htr");
  testing::writeFile(capture, chainCapture(6, 50));
  testing::ScratchDir out;
  convert(capture, optionsOf("25", "metres", false, false), out);
  VerifyResult r;
  EXPECT_EQ(verifyConversion(capture.c_str(), testing::dirOf(out).c_str(), nullptr,
                             VERIFY_DEFAULT_TOLERANCE_MM, &r),
            0);
  EXPECT_TRUE(r.otherOptionsLikely);
  EXPECT_GT(r.farOffJoints * 2, r.boundedJoints);
  // A tolerance adds to every bound: 10 m passes anything here.
  EXPECT_EQ(verifyConversion(capture.c_str(), testing::dirOf(out).c_str(), nullptr, 1e4, &r), 1);
  EXPECT_TRUE(r.passed);
}

// A generated capture of `frames` frames at 120 per second: the root moving
// and turning about Z at a steady speed, the child bending about X.
std::string capture120(int frames) {
  std::string text = "# generated\n[Header]\nNumFrames " + std::to_string(frames) +
                     "\nDataFrameRate 120\nEulerRotationOrder ZYX\nRotationUnits Degrees\n"
                     "CalibrationUnits mm\n[SegmentNames&Hierarchy]\nHips GLOBAL\nChest Hips\n"
                     "[BasePosition]\nHips 0 900 0 0 0 0 100\nChest 0 100 0 0 0 0 300\n";
  std::string hips = "[Hips]\n";
  std::string chest = "[Chest]\n";
  for (int f = 0; f < frames; ++f) {
    const std::string n = std::to_string(f + 1) + " ";
    hips += n + std::to_string(2 * f) + " 0 " + std::to_string(f) + " 0 0 " +
            std::to_string(0.5 * f) + " 1\n";
    chest += n + "0 0 0 " + std::to_string(0.25 * f) + " 0 0 1\n";
  }
  return text + hips + chest;
}

// The bytes of the files in `out`.
long long folderBytes(const testing::ScratchDir& out) {
  long long bytes = 0;
  for (const std::string& name : testing::listDir(testing::dirOf(out)))
    bytes += static_cast<long long>(testing::readFile(out.path(name)).size());
  return bytes;
}

// A resampled conversion is proved at its keys, to the text's bound; every
// capture frame is then measured: between the keys, and after the last key
// apart (the files hold it there). The keys and bytes are those written
// against the conversion with one key per frame, converted here to compare.
TEST(VerifyResampled, ProvedAtTheKeysAndMeasuredAtEveryFrame) {
  const std::string sample = std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr";
  const struct {
    const char* what;
    int frames;  // 0: the sample, else the generated 120 fps capture
    const char* rate;
    int keys;       // per channel
    int afterLast;  // frames after the last key
    int lastFrame;  // the farthest of those (-1: none)
    bool steady;    // the motion is a line between keys: measured within the bound
  } cases[] = {
      // 0 to 1 s by 1/30: a quarter of the keys, the last on the last frame.
      {"120 fps at 30", 121, "30", 31, 0, -1, true},
      // A ratio of 2.4: keys between frames.
      {"120 fps at 50", 121, "50", 51, 0, -1, true},
      // 0.9917 s: the last key at 0.9667 s (frame 117), three frames after it.
      {"120 fps at 30, ending between keys", 120, "30", 30, 3, 120, true},
      // The sample at a third of its rate: its motion between keys is lost, measured.
      {"the sample at 10", 0, "10", 100, 2, 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir input;
    std::string path = sample;
    if (c.frames > 0) {
      path = input.path("gen120.htr");
      testing::writeFile(path, capture120(c.frames));
    }
    ConversionOptions options;
    std::string error;
    ASSERT_EQ(parseResampleOption(c.rate, &options, &error), 1);
    testing::ScratchDir out;
    convert(path, options, out);
    ConversionOptions keyed;
    ASSERT_EQ(parseKeyRateOption("capture", &keyed, &error), 1);
    testing::ScratchDir full;
    convert(path, keyed, full);
    const std::vector<std::string> files = testing::listDir(testing::dirOf(out));
    const auto fileCount = static_cast<long long>(files.size());
    const std::string first = testing::readFile(out.path(files.at(0)));
    for (int channel = 0; channel < 6; ++channel)
      EXPECT_EQ(testing::keyValues(first, channel).size(), static_cast<std::size_t>(c.keys));

    VerifyResult r;
    EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), &options,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              1)
        << r.error << " " << r.worstDistanceMm << " mm of " << r.worstBoundMm << " at "
        << r.worstJoint << " key " << r.worstFrame;
    EXPECT_TRUE(r.atKeys);
    EXPECT_EQ(r.frames, c.keys);
    EXPECT_LE(r.maxDistanceMm, r.maxDistanceBoundMm);
    const int frameCount = c.frames > 0 ? c.frames : 300;
    EXPECT_EQ(r.deviationFrames + r.framesAfterLastKey, frameCount);
    EXPECT_EQ(r.framesAfterLastKey, c.afterLast);
    if (c.lastFrame >= 0) {
      EXPECT_EQ(r.afterLastKeyFrame, c.lastFrame);
    }
    if (c.steady) {
      EXPECT_LE(r.deviationMm, r.maxBoundMm) << r.deviationJoint << " frame " << r.deviationFrame;
    } else {
      EXPECT_GT(r.deviationMm, 1.0);  // tens of mm, and still a proof that passes
    }
    EXPECT_FALSE(r.deviationJoint.empty());
    EXPECT_EQ(r.keysWritten, fileCount * 6 * c.keys);
    EXPECT_EQ(r.keysOneKeyPerFrame, fileCount * 6 * frameCount);
    EXPECT_EQ(r.bytesWritten, folderBytes(out));
    EXPECT_EQ(r.bytesOneKeyPerFrame, folderBytes(full));
  }
}

// Unresampled, the frames are the keys: one comparison, its figures the
// deviation too, the bytes those written.
TEST(VerifyResampled, WithoutResamplingTheFramesAreTheKeys) {
  testing::ScratchDir input;
  const std::string path = input.path("gen120.htr");
  testing::writeFile(path, capture120(40));
  for (const char* rate : {"", "120"}) {
    SCOPED_TRACE(rate);
    ConversionOptions options;
    std::string error;
    if (*rate != 0) {
      ASSERT_EQ(parseResampleOption(rate, &options, &error), 1);
    }
    testing::ScratchDir out;
    convert(path, options, out);
    VerifyResult r;
    EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), &options,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              1);
    EXPECT_FALSE(r.atKeys);
    EXPECT_EQ(r.frames, 40);
    EXPECT_EQ(r.deviationMm, r.maxDistanceMm);
    EXPECT_EQ(r.deviationJoint, r.distanceJoint);
    EXPECT_EQ(r.deviationFrame, r.distanceFrame);
    EXPECT_EQ(r.framesAfterLastKey, 0);
    EXPECT_EQ(r.keysWritten, r.keysOneKeyPerFrame);
    EXPECT_EQ(r.bytesWritten, folderBytes(out));
    EXPECT_EQ(r.bytesOneKeyPerFrame, r.bytesWritten);
  }
}

// A key of a resampled file changed: the proof at the keys fails, naming the
// key and the capture frame before its time.
TEST(VerifyResampled, AnAlteredKeyFailsNamingItsKey) {
  testing::ScratchDir input;
  const std::string path = input.path("gen120.htr");
  testing::writeFile(path, capture120(121));
  ConversionOptions options;
  std::string error;
  ASSERT_EQ(parseResampleOption("50", &options, &error), 1);
  testing::ScratchDir out;
  convert(path, options, out);
  // Key 7 at 0.14 s stands between frames 16 and 17 (from 0), numbered 17 and 18 here;
  // 0.01 rad of the root's pitch moves Chest, 100 mm up, by about 1 mm.
  alterKey(out.path("Hips.mot"), 4, 7, 0.01);
  VerifyResult r;
  EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), &options,
                             VERIFY_DEFAULT_TOLERANCE_MM, &r),
            0);
  EXPECT_TRUE(r.atKeys);
  EXPECT_EQ(r.worstJoint, "Chest");
  EXPECT_EQ(r.worstFrame, 7);
  EXPECT_NEAR(r.worstDistanceMm, 1.0, 0.05);  // the lever not quite across the pitch axis
  EXPECT_EQ(r.fault.segment, "Hips");
  EXPECT_EQ(r.fault.channel, 4);
  EXPECT_EQ(r.fault.key, 7);
  EXPECT_EQ(r.fault.frame, 17);
}

// A generated chain of twelve joints, reduced: far fewer keys, every joint within the
// reduction's tolerance (the proof allows it on top of the text's bound), and the
// same files fail a proof that allows the text alone.
TEST(VerifyReduced, FewerKeysProveWithinTheTolerance) {
  testing::ScratchDir input;
  const std::string capture = input.path("chain.htr");
  testing::writeFile(capture, chainCapture(12, 600));
  const struct {
    const char* tolerance;
    const char* more;  // further options
    double mm;
  } cases[] = {{"default", "", 0.5}, {"0.1mm,0.01deg", "unwrap", 0.1}, {"2", "with-base", 2.0}};
  for (const auto& c : cases) {
    ConversionOptions options;
    std::string error;
    ASSERT_EQ(parseReduceOption(c.tolerance, &options, &error), 1) << error;
    options.unwrap = std::string(c.more) == "unwrap";
    options.withBase = std::string(c.more) == "with-base";
    testing::ScratchDir out;
    convert(capture, options, out);
    std::size_t keys = 0;
    for (int j = 0; j < 12; ++j) {
      const std::string file = testing::readFile(out.path("J" + std::to_string(j) + ".mot"));
      for (int channel = 0; channel < 6; ++channel)
        keys += testing::keyValues(file, channel).size();
    }
    EXPECT_LT(keys * 5, 12u * 6u * 600u) << c.tolerance;
    VerifyResult r;
    EXPECT_EQ(verifyConversion(capture.c_str(), testing::dirOf(out).c_str(), &options,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              1)
        << c.tolerance << ": " << r.error << " " << r.maxDistanceMm << " mm at " << r.distanceJoint
        << " frame " << r.distanceFrame;
    EXPECT_EQ(r.reduceToleranceMm, c.mm);
    EXPECT_LE(r.maxDistanceMm, c.mm + r.maxDistanceBoundMm) << c.tolerance;
    EXPECT_EQ(r.frames, 600);
    // Without the reduction's tolerance, the text's bound alone does not hold.
    ConversionOptions plain = options;
    plain.reduce = false;
    EXPECT_EQ(verifyConversion(capture.c_str(), testing::dirOf(out).c_str(), &plain,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              0)
        << c.tolerance;
  }
}

// A generated Z-up capture of `frames` frames at 120 per second, with two roots: the hips
// 950 up Z, their base turning the bone axis Y to Z, walking along X and Y while they
// turn about their own Y and sway; the chest bending on them; a prop on the floor,
// turned 45 degrees by its base, sliding and spinning.
std::string zUpCapture(int frames) {
  std::string text = "# generated\n[Header]\nNumFrames " + std::to_string(frames) +
                     "\nDataFrameRate 120\nEulerRotationOrder ZYX\nRotationUnits Degrees\n"
                     "CalibrationUnits mm\nGlobalAxisofGravity Z\n[SegmentNames&Hierarchy]\n"
                     "Hips GLOBAL\nChest Hips\nProp GLOBAL\n[BasePosition]\n"
                     "Hips 0 0 950 90 0 0 100\nChest 0 100 0 0 0 0 300\nProp 100 0 0 0 0 45 50\n";
  std::string hips = "[Hips]\n";
  std::string chest = "[Chest]\n";
  std::string prop = "[Prop]\n";
  for (int f = 0; f < frames; ++f) {
    const std::string n = std::to_string(f + 1) + " ";
    hips += n + std::to_string(3 * f) + " " + std::to_string(f) + " " +
            std::to_string(5.0 * std::sin(0.2 * f)) + " " +
            std::to_string(4.0 * std::sin(0.1 * f)) + " " + std::to_string(1.5 * f) + " 0 1\n";
    chest += n + "0 0 0 " + std::to_string(0.25 * f) + " 0 " + std::to_string(0.1 * f) + " 1\n";
    prop += n + std::to_string(-f) + " " + std::to_string(2 * f) + " 0 0 0 " +
            std::to_string(2.0 * f) + " 1\n";
  }
  return text + hips + chest + prop;
}

// Under up y a Z-up capture is proved against itself turned to Y up, with the base pose
// inside the motion and without it, with the other options too; files made turned are not
// the capture unturned, nor the other way round.
TEST(VerifyUp, AZUpCaptureTurnedIsProved) {
  testing::ScratchDir input;
  const std::string path = input.path("zup.htr");
  testing::writeFile(path, zUpCapture(200));
  const auto wholeRows = [](ConversionOptions o) {
    o.rows = POSE_ROWS_WHOLE;
    return o;
  };
  const auto upY = [](ConversionOptions o) {
    std::string error;
    EXPECT_EQ(parseUpOption("y", &o, &error), 1) << error;
    return o;
  };
  ConversionOptions resampled;
  std::string error;
  // Twice the capture's rate: each frame is a key, each key between two turned as well.
  ASSERT_EQ(parseResampleOption("240", &resampled, &error), 1);
  resampled.unwrap = true;
  const struct {
    const char* what;
    ConversionOptions options;
  } cases[] = {
      {"up y", upY(ConversionOptions{})},
      {"up y, with-base", upY(optionsOf("25", "capture", false, true))},
      {"up y, everything", upY(optionsOf("capture", "metres", true, true))},
      {"up y, unwrap, resample", upY(resampled)},
      {"up y, rows whole", upY(wholeRows(ConversionOptions{}))},
      {"up y, rows whole, with-base", upY(wholeRows(optionsOf("25", "capture", false, true)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir out;
    convert(path, c.options, out);
    VerifyResult r;
    EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), &c.options,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              1)
        << r.error << " " << r.maxDistanceMm << " mm at " << r.distanceJoint << " frame "
        << r.distanceFrame << ", bound " << r.maxDistanceBoundMm;
    EXPECT_EQ(r.segments, 3);
    EXPECT_LT(r.maxRotationDegrees, 0.01);
    // The same files proved as a conversion that does not turn: far off (the hips, at 950 mm
    // with their base pose, by more than that).
    ConversionOptions unturned = c.options;
    unturned.up = UP_CAPTURE;
    EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), &unturned,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              0);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_GT(r.maxDistanceMm, c.options.rows == POSE_ROWS_WHOLE ? 100.0 : 900.0);
    EXPECT_GT(r.maxRotationDegrees, 89.0);
  }
  testing::ScratchDir plain;
  convert(path, ConversionOptions{}, plain);
  const ConversionOptions turned = upY(ConversionOptions{});
  VerifyResult r;
  EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(plain).c_str(), &turned,
                             VERIFY_DEFAULT_TOLERANCE_MM, &r),
            0);
  EXPECT_TRUE(r.error.empty()) << r.error;
}

// The proof's cursor gives evaluateEnvelope's results bit for bit: on keys of
// every shape, at key times, between them and outside them, times rising,
// falling back, repeated; on lists out of time order and with equal times.
// Reduced and turned to Y up, with the base pose inside or not: the roots' files carry the
// turn, and the joints stay within the tolerance.
TEST(VerifyReduced, TurnedToYUpProvesWithinTheTolerance) {
  testing::ScratchDir input;
  const std::string path = input.path("zup.htr");
  testing::writeFile(path, zUpCapture(200));
  for (const bool withBase : {false, true}) {
    ConversionOptions options;
    std::string error;
    ASSERT_EQ(parseUpOption("y", &options, &error), 1) << error;
    ASSERT_EQ(parseReduceOption("default", &options, &error), 1) << error;
    options.withBase = withBase;
    testing::ScratchDir out;
    convert(path, options, out);
    VerifyResult r;
    EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), &options,
                               VERIFY_DEFAULT_TOLERANCE_MM, &r),
              1)
        << withBase << ": " << r.error << " " << r.maxDistanceMm << " mm at " << r.distanceJoint;
    EXPECT_LT(r.keysWritten * 5, r.keysOneKeyPerFrame) << withBase;
  }
}

TEST(EnvelopeCursor, SameBitsAsEvaluateEnvelope) {
  std::mt19937 random(24);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  std::uniform_real_distribution<float> gap(0.01f, 0.2f);
  std::uniform_int_distribution<int> shape(0, 5);
  const struct {
    const char* what;
    int keys;
    bool unsorted;
    bool equalTimes;
  } cases[] = {{"one key", 1, false, false},      {"two keys", 2, false, false},
               {"five keys", 5, false, false},    {"many keys", 200, false, false},
               {"out of order", 40, true, false}, {"equal times", 40, false, true}};
  for (const auto& c : cases) {
    for (int behaviour = 0; behaviour <= 5; ++behaviour) {
      std::vector<EnvelopeKey> keys(static_cast<std::size_t>(c.keys));
      float t = value(random);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        EnvelopeKey& k = keys[i];
        k = EnvelopeKey{};
        k.value = value(random);
        k.time = t;
        k.shape = shape(random);
        k.tension = value(random) / 3;
        k.continuity = value(random) / 3;
        k.bias = value(random) / 3;
        for (float& p : k.param) p = value(random) / 10;
        t += (c.equalTimes && i % 3 == 1) ? 0.0f : gap(random);
        if (c.unsorted && i % 7 == 3) t -= 0.5f;
        k.prev = i > 0 ? &keys[i - 1] : nullptr;
        k.next = i + 1 < keys.size() ? &keys[i + 1] : nullptr;
      }
      const Envelope env{keys.data(), c.keys, behaviour, 5 - behaviour};
      std::vector<float> times;
      for (const EnvelopeKey& k : keys) {
        times.push_back(k.time);
        times.push_back(k.time + 0.003f);
      }
      times.push_back(keys.front().time - 1.0f);
      times.push_back(keys.back().time + 1.0f);
      times.push_back(keys[keys.size() / 2].time);  // falling back
      times.push_back(keys.back().time);
      EnvelopeCursor cursor(&env);
      for (const float time : times) {
        const float expected = evaluateEnvelope(&env, time);
        const float got = cursor.evaluate(time);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(expected), std::bit_cast<std::uint32_t>(got))
            << c.what << " behaviour " << behaviour << " at " << time << ": " << got << " vs "
            << expected;
      }
    }
  }
}

}  // namespace
}  // namespace pellmora

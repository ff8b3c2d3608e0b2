// A BVH capture through the converter, the check and the proof: the same
// files as an HTR capture of the same motion, each joint's own rotation order
// against a rotation composed here by hand, and the public samples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "pellmora/bvh/bvh_reader.h"
#include "pellmora/check/capture_check.h"
#include "pellmora/check/conversion_account.h"
#include "pellmora/convert/capture_scan.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_frames.h"
#include "pellmora/pose/pose.h"
#include "pellmora/proof/verify.h"
#include "pellmora/run/file_check.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

// One motion, as BVH and as HTR: a root that moves and turns, a child that
// turns, all in ZYX (the HTR default), rate 32.
const std::string BVH =
    "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 90 0\n"
    "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
    "\tJOINT Chest\n\t{\n\t\tOFFSET 0 10 0\n\t\tCHANNELS 3 Zrotation Yrotation Xrotation\n"
    "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 20 0\n\t\t}\n\t}\n}\n"
    "MOTION\nFrames: 3\nFrame Time: 0.03125\n"
    "1 2 3 30 20 10 5 15 25\n"
    "1.5 2 3.25 31 -20 12 6 -170 26\n"
    "2 2 3.5 32 21 14 7 170 27\n";
const std::string HTR =
    "[Header]\nFileType htr\nNumFrames 3\nDataFrameRate 32\nEulerRotationOrder ZYX\n"
    "CalibrationUnits cm\nRotationUnits Degrees\n"
    "[SegmentNames&Hierarchy]\nHips GLOBAL\nChest Hips\n"
    "[BasePosition]\nHips 0 90 0 0 0 0 10\nChest 0 10 0 0 0 0 20\n"
    "[Hips]\n0 1 2 3 10 20 30 1\n1 1.5 2 3.25 12 -20 31 1\n2 2 2 3.5 14 21 32 1\n"
    "[Chest]\n0 0 0 0 25 15 5 1\n1 0 0 0 26 -170 6 1\n2 0 0 0 27 170 7 1\n[EndOfFile]\n";

// Converts the capture at `path` as the module does, with `options`, into `out`.
void convertFile(const std::string& path, const ConversionOptions& options,
                 const testing::ScratchDir& out) {
  auto area = std::make_unique<WorkArea>();
  CaptureScan scan;
  ASSERT_EQ(scanCaptureFile(path.c_str(), area.get(), true, 2, &scan), 1);
  SettledConversion settled;
  std::string error;
  ASSERT_EQ(settleConversion(area.get(), &scan.notes, scan.sections, &options, &settled, &error), 1)
      << error;
  ASSERT_EQ(writeMotionFiles(area.get(), scan.sections, testing::prefixOf(out).c_str(), options, 2,
                             nullptr, &settled),
            1);
}

TEST(BvhConversion, ConvertsToTheFilesOfTheSameHtrCapture) {
  testing::ScratchDir in;
  testing::writeFile(in.path("walk.bvh"), BVH);
  testing::writeFile(in.path("walk.htr"), HTR);
  struct Case {
    const char* what;
    ConversionOptions options;
  };
  std::vector<Case> cases(5);
  cases[0].what = "defaults";
  cases[1].what = "key rate of the capture";
  cases[1].options.keyRateMode = KEY_RATE_CAPTURE;
  cases[2].what = "units metres (BVH assumed in cm)";
  cases[2].options.unitsMode = UNITS_METRES;
  cases[3].what = "with-base and unwrap";
  cases[3].options.withBase = true;
  cases[3].options.unwrap = true;
  cases[4].what = "units factor";
  cases[4].options.unitsMode = UNITS_NUMBER;
  cases[4].options.unitsScale = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir fromBvh, fromHtr;
    convertFile(in.path("walk.bvh"), c.options, fromBvh);
    convertFile(in.path("walk.htr"), c.options, fromHtr);
    const std::vector<std::string> names = testing::listDir(testing::dirOf(fromHtr));
    ASSERT_EQ(names, (std::vector<std::string>{"Chest.mot", "Hips.mot"}));
    EXPECT_EQ(testing::listDir(testing::dirOf(fromBvh)), names);
    for (const std::string& name : names)
      EXPECT_EQ(testing::readFile(fromBvh.path(name)), testing::readFile(fromHtr.path(name)))
          << name;
  }
}

// R_axis(degrees) for column vectors, written out on its own.
struct M3 {
  double m[3][3];
};
M3 axisRotation(int axis, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  M3 r{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  r.m[i][i] = c;
  r.m[i][j] = -s;
  r.m[j][i] = s;
  r.m[j][j] = c;
  return r;
}
M3 times(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// Each joint's rotation is its channels' rotations composed in the order
// they are listed: "Zrotation Xrotation Yrotation" z x y is Rz(z) Rx(x) Ry(y).
TEST(BvhConversion, EachJointTurnsInTheOrderItsChannelsList) {
  const char* const orders[] = {"Zrotation Xrotation Yrotation", "Yrotation Zrotation Xrotation",
                                "Xrotation Yrotation Zrotation", "Zrotation Yrotation Xrotation",
                                "Xrotation Zrotation Yrotation", "Yrotation Xrotation Zrotation"};
  std::string text =
      "HIERARCHY\nROOT J0\n{\nOFFSET 0 0 0\nCHANNELS 3 " + std::string(orders[0]) + "\n";
  for (int j = 1; j < 6; ++j)
    text += "JOINT J" + std::to_string(j) + "\n{\nOFFSET 0 1 0\nCHANNELS 3 " + orders[j] + "\n";
  text += "End Site\n{\nOFFSET 0 1 0\n}\n";
  for (int j = 0; j < 6; ++j) text += "}\n";
  const double values[3] = {35.0, -60.0, 110.0};  // as listed, for every joint
  text += "MOTION\nFrames: 1\nFrame Time: 0.1\n";
  for (int j = 0; j < 6; ++j) text += "35 -60 110 ";
  text += "\n";
  auto area = std::make_unique<WorkArea>();
  BvhCapture capture;
  bvhReadText(text, area.get(), &capture);
  ASSERT_FALSE(capture.refused);
  ASSERT_EQ(area->segments.size(), 6u);
  for (int j = 0; j < 6; ++j) {
    SCOPED_TRACE(orders[j]);
    M3 expected{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (std::size_t k = 0; k < 3; ++k)
      expected = times(expected, axisRotation(orders[j][k * 10] - 'X', values[k]));
    HtrFrame frame{};
    htrApplyRow(&area->segments[static_cast<std::size_t>(j)].rows[0], &frame);
    const HMatrix got =
        poseCaptureRotation(frame.rotation, htrTrackRotationOrder(*area, j), area->rotationUnits);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.m[r][c], expected.m[r][c], 1e-6) << r << c;
  }
  // The proof composes every joint in its own order too.
  testing::ScratchDir in, out;
  testing::writeFile(in.path("mixed.bvh"), text);
  convertFile(in.path("mixed.bvh"), ConversionOptions{}, out);
  VerifyResult result;
  EXPECT_EQ(verifyConversion(in.path("mixed.bvh").c_str(), testing::dirOf(out).c_str(), nullptr,
                             0.05, &result),
            1)
      << result.error << " " << result.maxDistanceMm;
}

// The check's report of a BVH: its own codes with their lines, the shared
// findings, and the account's declared rate and assumed units.
TEST(BvhConversion, CheckAndAccountSayWhatBvhDeclaresAndWhatIsAssumed) {
  testing::ScratchDir in;
  std::string text = BVH;
  text.replace(text.find("Frames: 3"), 9, "Frames: 5");
  testing::writeFile(in.path("walk.bvh"), text);
  CaptureReport report;
  std::vector<ConversionAccountEntry> entries;
  std::string error, accountError;
  ConversionOptions options;
  options.keyRateMode = KEY_RATE_CAPTURE;
  ASSERT_EQ(checkAndAccountCaptureFile(in.path("walk.bvh").c_str(), &options, &report, &entries,
                                       &error, &accountError),
            1)
      << error;
  ASSERT_FALSE(report.findings.empty());
  EXPECT_EQ(report.findings[0].code, "bvh-frame-count");
  EXPECT_EQ(report.findings[0].line, 17);
  bool flips = false, keyRate = false;
  for (const CaptureFinding& f : report.findings) {
    flips = flips || f.code == "angle-flips";
    keyRate = keyRate || f.code == "key-rate";
    EXPECT_EQ(f.code.find("not-htr"), std::string::npos);
  }
  EXPECT_TRUE(flips);  // Chest's Y turns from -170 to 170
  EXPECT_TRUE(keyRate);
  ASSERT_EQ(report.segments.size(), 2u);
  EXPECT_EQ(report.segments[1].fileName, "Chest.mot");
  EXPECT_EQ(report.numFrames, 3);
  const auto entry = [&](const char* quantity) {
    for (const ConversionAccountEntry& e : entries)
      if (e.quantity == quantity) return e;
    return ConversionAccountEntry{};
  };
  EXPECT_NEAR(std::stod(entry("key rate").declared), 32.0, 1e-9);
  EXPECT_EQ(entry("units").assumed, "cm (BVH declares none)");
  EXPECT_EQ(entry("rotation order").declared, "ZYX (each joint's CHANNELS)");
  EXPECT_EQ(entry("rotation order").assumed, "");  // declared by the channels, none assumed
}

// The shared findings name BVH's own words where the HTR ones would mislead.
TEST(BvhConversion, SharedFindingsNameTheBvhWords) {
  testing::ScratchDir in;
  std::string text =
      "HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 1 Xrotation\n}\n"
      "MOTION\nFrames: 250001\nFrame Time: 0.01\n";
  for (int f = 0; f < 250001; ++f) text += "0\n";
  testing::writeFile(in.path("long.bvh"), text);
  CaptureReport report;
  std::string error;
  ASSERT_EQ(checkCaptureFile(in.path("long.bvh").c_str(), &report, &error), 1) << error;
  bool tooMany = false;
  for (const CaptureFinding& f : report.findings) {
    EXPECT_EQ(f.message.find("NumFrames"), std::string::npos) << f.message;
    if (f.code != "too-many-frames") continue;
    tooMany = true;
    EXPECT_NE(f.message.find("Frames 250001 on line 8"), std::string::npos) << f.message;
  }
  EXPECT_TRUE(tooMany);
}

// Six channels on the joints that have positions, one joint with rotations only: first
// frame `first`, then a turn.
std::string sixChannels(const std::string& first) {
  return "HIERARCHY\nROOT Hips\n{\nOFFSET 0 90 0\n"
         "CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
         "JOINT Chest\n{\nOFFSET 0 10 0\n"
         "CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
         "JOINT Head\n{\nOFFSET 0 20 0\nCHANNELS 3 Zrotation Yrotation Xrotation\n"
         "End Site\n{\nOFFSET 0 5 0\n}\n}\n}\n}\n"
         "MOTION\nFrames: 2\nFrame Time: 0.04\n" +
         first + "\n1 91 0 10 0 0 0 10 0 0 0 20 5 0 0\n";
}

// Position channels that repeat the OFFSETs (files giving every joint six channels) are
// rows that hold the whole pose, noted as for HTR: read relative (the default) each
// offset counts twice, read whole they are the whole translation and a joint without
// position channels keeps its OFFSET, which is all with-base then adds.
TEST(BvhRows, PositionsThatRepeatTheOffsetsHoldTheWholeTranslation) {
  const struct {
    const char* what;
    const char* first;
    bool held;
  } cases[] = {
      {"every positioned joint repeats its offset", "0 90 0 0 0 0 0 10 0 0 0 0 0 0 0", true},
      {"true changes from the offsets", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", false},
      {"one of two", "0 5 0 0 0 0 0 10 0 0 0 0 0 0 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir in;
    const std::string path = in.path("six.bvh");
    testing::writeFile(path, sixChannels(c.first));
    CaptureReport report;
    std::string error;
    ASSERT_EQ(checkCaptureFile(path.c_str(), &report, &error), 1) << error;
    const CaptureFinding* held = nullptr;
    for (const CaptureFinding& f : report.findings)
      if (f.code == "rows-hold-pose") held = &f;
    ASSERT_EQ(held != nullptr, c.held);
    if (held) {
      EXPECT_EQ(held->count, 2);
      EXPECT_EQ(held->line, 2);
      EXPECT_NE(held->message.find("2 of 2 joints with an OFFSET and position channels"),
                std::string::npos)
          << held->message;
    }
    for (const int rows : {POSE_ROWS_RELATIVE, POSE_ROWS_WHOLE}) {
      ConversionOptions plain;
      plain.rows = rows;
      ConversionOptions based = plain;
      based.withBase = true;
      testing::ScratchDir a, b;
      convertFile(path, plain, a);
      convertFile(path, based, b);
      for (const ConversionOptions* o : {&plain, &based}) {
        VerifyResult r;
        EXPECT_EQ(
            verifyConversion(path.c_str(), testing::dirOf(o == &plain ? a : b).c_str(), o, 0.1, &r),
            1)
            << rows << " " << o->withBase << ": " << r.error << " " << r.maxDistanceMm;
      }
      // Under whole, with-base changes only the joint without position channels.
      for (const char* file : {"Hips.mot", "Chest.mot"})
        EXPECT_EQ(testing::readFile(a.path(file)) == testing::readFile(b.path(file)),
                  rows == POSE_ROWS_WHOLE)
            << file;
      EXPECT_NE(testing::readFile(a.path("Head.mot")), testing::readFile(b.path("Head.mot")));
      std::vector<ConversionAccountEntry> entries;
      ASSERT_EQ(conversionAccountOfFile(path.c_str(), &based, &entries, &error), 1) << error;
      EXPECT_EQ(entries.back().used,
                rows == POSE_ROWS_WHOLE
                    ? "only the OFFSET of the 1 joint without position channels (the rows give "
                      "the rest)"
                    : "composed into each segment's motion");
    }
  }
}

TEST(BvhConversion, PublicSamplesConvertCheckAndProve) {
  const std::string dir = testing::bvhSamplesDir();
  for (const char* name : {"example.bvh", "sinusoidal.bvh", "test_freebvh.bvh"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    if (!testing::fileExists(path)) GTEST_SKIP() << "no BVH samples at " << dir;
    CaptureReport report;
    std::string error;
    ASSERT_EQ(checkCaptureFile(path.c_str(), &report, &error), 1) << error;
    for (const CaptureFinding& f : report.findings)
      EXPECT_NE(f.level, FindingLevel::WARNING) << f.code << ": " << f.message;
    testing::ScratchDir out;
    convertFile(path, ConversionOptions{}, out);
    EXPECT_EQ(testing::listDir(testing::dirOf(out)).size(), report.segments.size());
    // The bound of a centimetre capture: the motion file keeps positions
    // times 0.0001 to six places, 0.01 cm, so a root position is off by up to
    // 0.05 mm per axis, sqrt(3) x 0.05 mm in all.
    VerifyResult result;
    EXPECT_EQ(verifyConversion(path.c_str(), testing::dirOf(out).c_str(), nullptr, 0.1, &result), 1)
        << result.error << " " << result.maxDistanceMm << " at " << result.distanceJoint;
  }
}

}  // namespace
}  // namespace pellmora

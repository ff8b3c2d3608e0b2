#include "tools/view/view_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pellmora/convert/capture_scan.h"
#include "pellmora/convert/conversion_options.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/shared_samples.h"

namespace pellmora {
namespace {

const std::string WALK_CAPTURE = std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr";

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// Converts `capture` into motion files in `dir`, as the converter does; with
// `take` from 1 up, only that take.
void convert(const std::string& capture, const std::filesystem::path& dir, int take = 0) {
  auto area = std::make_unique<WorkArea>();
  CaptureScan scan;
  ASSERT_EQ(scanCaptureFile(capture.c_str(), area.get(), false, 1, &scan), 1);
  const int sections = scan.sections;
  const std::string prefix = dir.string() + "/";
  ConversionOptions options;
  options.take = take;
  ASSERT_EQ(writeMotionFiles(area.get(), sections, prefix.c_str(), options), 1);
}

float largest(const std::vector<float>& values) {
  return values.empty() ? 0.0f : *std::max_element(values.begin(), values.end());
}

TEST(ViewBuildScene, PosesTheBundledSampleFromItsBasePosition) {
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(WALK_CAPTURE, "", &scene, &error), 1) << error;
  ASSERT_EQ(scene.names.size(), 21u);
  EXPECT_EQ(scene.frameCount, 300);
  EXPECT_EQ(scene.firstFrame, 1);
  EXPECT_EQ(scene.frameRate, 30.0);
  EXPECT_EQ(scene.upAxis, 1);
  EXPECT_EQ(scene.units, "mm");
  EXPECT_TRUE(scene.motion.empty());
  EXPECT_TRUE(scene.warnings.empty());
  ASSERT_EQ(scene.capture.size(), 300u * 21u * 3u);
  // Frame 1 of Hips: base (0, 950, 0) mm plus the frame's (0, -9.588511, 0).
  EXPECT_EQ(scene.names[0], "Hips");
  EXPECT_NEAR(scene.capture[0], 0.0, 1e-7);
  EXPECT_NEAR(scene.capture[1], 0.940411489, 1e-6);
  EXPECT_NEAR(scene.capture[2], 0.0, 1e-7);
  // Hips of the last frame walked 1250 mm/s for 299/30 s.
  const std::size_t last = std::size_t{299} * 21 * 3;
  EXPECT_NEAR(scene.capture[last + 2], 1.25 * 299.0 / 30.0, 1e-5);
  // The head sits above the hips, the feet below them, in every frame.
  const std::size_t head = 4, foot = 15;
  ASSERT_EQ(scene.names[head], "Head");
  ASSERT_EQ(scene.names[foot], "LeftFoot");
  for (int f = 0; f < 300; ++f) {
    const std::size_t at = static_cast<std::size_t>(f) * 21u * 3u;
    EXPECT_GT(scene.capture[at + 3 * head + 1], scene.capture[at + 1] + 0.4) << f;
    EXPECT_LT(scene.capture[at + 3 * foot + 1], scene.capture[at + 1] - 0.7) << f;
  }
}

TEST(ViewBuildScene, MotionFilesOfTheSampleDriveTheSameJoints) {
  pellmora::testing::ScratchDir dir;
  convert(WALK_CAPTURE, dir.dir());
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(WALK_CAPTURE, dir.dir().string(), &scene, &error), 1) << error;
  EXPECT_TRUE(scene.missing.empty());
  EXPECT_TRUE(scene.warnings.empty());
  ASSERT_EQ(scene.motion.size(), scene.capture.size());
  ASSERT_EQ(scene.distance.size(), 300u);
  // Six decimals of metres times 0.0001 keep 0.005 mm per translation; the
  // angles lose 5e-7 rad; five links of a chain add that up to a few
  // hundredths of a millimetre.
  EXPECT_LT(largest(scene.distance), 5e-5f);
  EXPECT_GT(largest(scene.distance), 0.0f);  // the file's rounding shows
  for (std::size_t i = 0; i < scene.capture.size(); ++i) {
    ASSERT_NEAR(scene.capture[i], scene.motion[i], 5e-5) << i;
  }
  // The motion's skeleton has its end bones too, where the capture's are.
  ASSERT_EQ(scene.motionEnds.size(), scene.ends.size());
  for (std::size_t i = 0; i < scene.ends.size(); ++i) {
    ASSERT_NEAR(scene.ends[i], scene.motionEnds[i], 5e-5) << i;
  }
}

// A conversion resampled to 10 keys per second, shown with --resample 10: the
// files' curves at each frame's time, so the frames that are keys agree with the
// capture to the files' rounding and the proof passes; the frames between keys
// show the resampling's deviation. Read one key a frame, they would not.
TEST(ViewBuildScene, ResampledFilesAreShownAtTheirFramesTimes) {
  pellmora::testing::ScratchDir dir;
  auto area = std::make_unique<WorkArea>();
  CaptureScan scan;
  ASSERT_EQ(scanCaptureFile(WALK_CAPTURE.c_str(), area.get(), true, 1, &scan), 1);
  ConversionOptions options;
  std::string error;
  ASSERT_EQ(parseResampleOption("10", &options, &error), 1);
  SettledConversion settled;
  ASSERT_EQ(settleConversion(area.get(), &scan.notes, scan.sections, &options, &settled, &error), 1)
      << error;
  const std::string prefix = dir.dir().string() + "/";
  ASSERT_EQ(writeMotionFiles(area.get(), scan.sections, prefix.c_str(), 1, nullptr, &settled), 1);
  for (const double rate : {10.0, 0.0}) {
    SCOPED_TRACE(rate);
    ViewScene scene;
    ConversionOptions written;
    written.resampleRate = rate;
    ASSERT_EQ(viewBuildScene(WALK_CAPTURE, dir.dir().string(), &scene, &error, 0, &written), 1)
        << error;
    ASSERT_EQ(scene.distance.size(), 300u);
    float atKeys = 0.0f;
    for (int f = 0; f < 298; f += 3) atKeys = std::max(atKeys, scene.distance[f]);
    if (rate > 0.0) {
      EXPECT_LT(atKeys, 5e-5f);
      EXPECT_GT(largest(scene.distance), 1e-3f);  // between keys: millimetres
      EXPECT_TRUE(scene.proof.passed) << scene.proof.error;
      EXPECT_TRUE(scene.warnings.empty());
    } else {
      EXPECT_GT(atKeys, 1e-2f);
      EXPECT_FALSE(scene.proof.passed);
    }
  }
}

// Files with fewer keys than frames at the default key rate (as a reduction writes
// them: every other key and the last) are shown from their curves at each frame's
// time: the frames that are keys agree with the capture, and nothing is said to end
// early. Read key by key they would be far off.
TEST(ViewBuildScene, FilesOfFewerKeysAreShownFromTheirCurves) {
  pellmora::testing::ScratchDir dir;
  convert(WALK_CAPTURE, dir.dir());
  for (const std::string name : {"Hips.mot", "LeftUpLeg.mot", "LeftLeg.mot"}) {
    std::ifstream in(dir.path(name));
    std::string text, line;
    int key = 0;
    int channel = -1;
    while (std::getline(in, line)) {
      if (line.rfind("Channel ", 0) == 0) {
        channel = std::stoi(line.substr(8));
        key = 0;
      }
      // Keys 0, 2, ..., 298 and 299.
      if (channel < 6 && line.find_first_not_of(' ') == line.find("300") && line.ends_with("300"))
        line = "  151";
      if (channel < 6 && line.rfind("  Key ", 0) == 0 && key++ % 2 == 1 && key != 300) continue;
      text += line + "\n";
    }
    writeText(dir.path(name), text);
  }
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(WALK_CAPTURE, dir.dir().string(), &scene, &error), 1) << error;
  EXPECT_TRUE(scene.missing.empty()) << scene.missing.front();
  EXPECT_TRUE(scene.warnings.empty()) << scene.warnings.front();
  float atKeys = 0.0f;
  for (int f = 0; f < 300; f += 2) atKeys = std::max(atKeys, scene.distance[f]);
  EXPECT_LT(atKeys, 5e-5f);
  EXPECT_LT(scene.distance[299], 5e-5f);
  EXPECT_LT(largest(scene.distance), 0.05f);  // between keys: the curve's bend
}

// Captures nobody on this project wrote: the vendor library's (89 segments,
// frames from 0, base rotations) and an exporter script's (a curled tail).
TEST(ViewBuildScene, ThirdPartyCapturesAndTheirConversionAgree) {
  const std::string dir = pellmora::testing::htrSamplesDir();
  const struct {
    const char* file;
    std::size_t segments;
    int frames;
  } samples[] = {{"egnaro_skel_anim.htr", 89, 81}, {"maya_export.htr", 7, 48}};
  for (const auto& sample : samples) {
    const std::string capture = dir + "/" + sample.file;
    if (!std::filesystem::is_regular_file(capture)) GTEST_SKIP() << "no " << capture;
    pellmora::testing::ScratchDir out;
    convert(capture, out.dir());
    ViewScene scene;
    std::string error;
    ASSERT_EQ(viewBuildScene(capture, out.dir().string(), &scene, &error), 1) << error;
    EXPECT_EQ(scene.names.size(), sample.segments) << sample.file;
    EXPECT_EQ(scene.frameCount, sample.frames) << sample.file;
    EXPECT_EQ(scene.firstFrame, 0) << sample.file;
    EXPECT_TRUE(scene.missing.empty()) << sample.file;
    EXPECT_TRUE(scene.warnings.empty()) << sample.file;
    EXPECT_LT(largest(scene.distance), 5e-5f) << sample.file;
  }
}

TEST(ViewBuildScene, ListsSegmentsWithoutAUsableMotionFile) {
  pellmora::testing::ScratchDir dir;
  convert(WALK_CAPTURE, dir.dir());
  std::filesystem::remove(dir.path("LeftLowerArm.mot"));
  writeText(dir.path("Neck.mot"), "QXMO\n3\n\nNumChannel 9\nChannel 0\n{ Envelope\n  2\n");
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(WALK_CAPTURE, dir.dir().string(), &scene, &error), 1) << error;
  ASSERT_EQ(scene.missing.size(), 2u);
  EXPECT_EQ(scene.missing[0].rfind("Neck: ", 0), 0u) << scene.missing[0];
  EXPECT_NE(scene.missing[0].find("at line"), std::string::npos) << scene.missing[0];
  EXPECT_EQ(scene.missing[1], "LeftLowerArm: no motion file");
  // Both stand still at their base position, so the figure drifts apart.
  EXPECT_GT(largest(scene.distance), 0.01f);
}

// A reduced file (line and Hermite keys, only the frames it keeps) is evaluated at each
// frame's time, at the rate its last key gives: here two line keys 2 frames apart.
TEST(ViewBuildScene, ReducedMotionFilesAreEvaluatedAtEachFrame) {
  pellmora::testing::ScratchDir dir;
  const std::string capture = dir.path("three.htr");
  writeText(capture,
            "[Header]\nNumFrames 3\n[SegmentNames&Hierarchy]\nA GLOBAL\n"
            "[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 10 0 0 0 0 0 1\n2 20 0 0 0 0 0 1\n"
            "3 30 0 0 0 0 0 1\n");
  std::string mot = "QXMO\n3\n\nNumChannel 9\n";
  for (int c = 0; c < 9; ++c) {
    mot += "Channel " + std::to_string(c) + "\n{ Envelope\n";
    if (c >= 6) {
      mot += "  1\n  Key 1 0 0 0 0 0 0 0 0\n";
    } else if (c == 0) {
      mot += "  2\n  Key 0.001 0 1 0 0 0 0 0 0\n  Key 0.003 0.08 3 0 0 0 0 0 0\n";
    } else {
      mot += "  2\n  Key 0 0 1 0 0 0 0 0 0\n  Key 0 0.08 3 0 0 0 0 0 0\n";
    }
    mot += "  Behaviors 1 1\n}\n";
  }
  writeText(dir.path("A.mot"), mot);
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(capture, dir.dir().string(), &scene, &error), 1) << error;
  for (const std::string& w : scene.warnings)
    EXPECT_EQ(w.find("end before frame"), std::string::npos) << w;
  // Frame 2 half way along the line: 20 mm, as the capture.
  for (int f = 0; f < 3; ++f) EXPECT_NEAR(scene.distance[static_cast<std::size_t>(f)], 0.0, 1e-6);
}

// A folder reduced as pellmora-host --reduce writes it: its distances are within the
// tolerance, which the proof allows with --reduce (at its default and at a TOL given) and
// not without it.
TEST(ViewBuildScene, AReducedFolderProvesWithItsTolerance) {
  for (const char* tolerance : {"default", "0.2mm"}) {
    SCOPED_TRACE(tolerance);
    pellmora::testing::ScratchDir dir;
    auto area = std::make_unique<WorkArea>();
    CaptureScan scan;
    ASSERT_EQ(scanCaptureFile(WALK_CAPTURE.c_str(), area.get(), true, 1, &scan), 1);
    ConversionOptions written;
    std::string error;
    ASSERT_EQ(parseReduceOption(tolerance, &written, &error), 1) << error;
    SettledConversion settled;
    ASSERT_EQ(settleConversion(area.get(), &scan.notes, scan.sections, &written, &settled, &error),
              1)
        << error;
    const std::string prefix = dir.dir().string() + "/";
    ASSERT_EQ(writeMotionFiles(area.get(), scan.sections, prefix.c_str(), 1, nullptr, &settled), 1);
    ViewScene reduced;
    ASSERT_EQ(viewBuildScene(WALK_CAPTURE, dir.dir().string(), &reduced, &error, 0, &written), 1)
        << error;
    EXPECT_TRUE(reduced.proof.passed) << reduced.proof.error;
    EXPECT_EQ(reduced.proof.reduceToleranceMm, written.reduceMillimetres);
    EXPECT_LE(largest(reduced.distance), written.reduceMillimetres / 1000.0);
    EXPECT_GT(largest(reduced.distance), 1e-5f);  // fewer keys than frames: not exact
    for (const std::string& f : reduced.findings)
      EXPECT_EQ(f.find("proof"), std::string::npos) << f;
    ViewScene plain;
    ASSERT_EQ(viewBuildScene(WALK_CAPTURE, dir.dir().string(), &plain, &error), 1) << error;
    EXPECT_FALSE(plain.proof.passed);
    EXPECT_EQ(plain.proof.reduceToleranceMm, 0.0);
    EXPECT_EQ(plain.distance, reduced.distance);
    ASSERT_FALSE(plain.findings.empty());
    EXPECT_EQ(plain.findings.back().rfind("proof FAILED: ", 0), 0u) << plain.findings.back();
  }
}

TEST(ViewBuildScene, ShortMotionFilesHoldTheirLastKey) {
  pellmora::testing::ScratchDir dir;
  const std::string capture = dir.path("two.htr");
  writeText(capture,
            "[Header]\nNumFrames 2\n[SegmentNames&Hierarchy]\nA GLOBAL\n"
            "[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 10 0 0 0 0 0 1\n2 20 0 0 0 0 0 1\n");
  std::string mot = "QXMO\n3\n\nNumChannel 9\n";
  for (int c = 0; c < 9; ++c) {
    mot += "Channel " + std::to_string(c) + "\n{ Envelope\n  1\n  Key " +
           (c == 0   ? "0.001"
            : c >= 6 ? "1"
                     : "0") +
           " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
  }
  writeText(dir.path("A.mot"), mot);
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(capture, dir.dir().string(), &scene, &error), 1) << error;
  ASSERT_EQ(scene.warnings.size(), 1u);
  EXPECT_NE(scene.warnings[0].find("end before frame 2; their last key holds"), std::string::npos)
      << scene.warnings[0];
  // Key 0 says 10 mm for both frames: frame 2 is 10 mm off.
  EXPECT_NEAR(scene.motion[3], 0.010, 1e-7);
  EXPECT_NEAR(scene.distance[0], 0.0, 1e-7);
  EXPECT_NEAR(scene.distance[1], 0.010, 1e-7);
}

// Segments that only the base position lists, and segments without a frame
// section, are each one finding however many there are.
TEST(ViewBuildScene, FoldsPerSegmentFindingsIntoOneWarningEach) {
  pellmora::testing::ScratchDir dir;
  const struct {
    int outside;
    std::vector<std::string> warnings;
  } cases[] = {
      {1,
       {"segment S1 is not in the hierarchy; it hangs from GLOBAL",
        "segment S1 has no frame section; it keeps its base position"}},
      {2,
       {"2 segments are not in the hierarchy; they hang from GLOBAL: S1, S2",
        "2 segments have no frame section; they keep their base position: S1, S2"}},
      {63,
       {"63 segments are not in the hierarchy; they hang from GLOBAL: S1, S2, S3, S4, S5 and 58 "
        "more",
        "63 segments have no frame section; they keep their base position: S1, S2, S3, S4, S5 "
        "and 58 more"}},
  };
  for (const auto& c : cases) {
    std::string text =
        "[Header]\nNumFrames 1\n[SegmentNames&Hierarchy]\nA GLOBAL\n[BasePosition]\n"
        "A 0 0 0 0 0 0 1\n";
    for (int i = 1; i <= c.outside; ++i) text += "S" + std::to_string(i) + " 0 1 0 0 0 0 1\n";
    text += "[A]\n1 0 0 0 0 0 0 1\n";
    const std::string capture = dir.path("outside.htr");
    writeText(capture, text);
    ViewScene scene;
    std::string error;
    ASSERT_EQ(viewBuildScene(capture, "", &scene, &error), 1) << error;
    EXPECT_EQ(scene.names.size(), static_cast<std::size_t>(c.outside) + 1);
    // They explain the scattered figure: findings drawn on it.
    EXPECT_EQ(scene.findings, c.warnings) << c.outside;
    EXPECT_TRUE(scene.warnings.empty()) << c.outside;
  }
}

TEST(ViewBuildScene, RefusesWhatItCannotShow) {
  pellmora::testing::ScratchDir dir;
  const std::string noFrames = dir.path("none.htr");
  writeText(noFrames, "[Header]\nNumFrames 0\n[SegmentNames&Hierarchy]\nA GLOBAL\n");
  const std::string cycle = dir.path("cycle.htr");
  writeText(cycle, "[Header]\nNumFrames 1\n[SegmentNames&Hierarchy]\nA B\nB A\n");
  const std::string huge = dir.path("huge.htr");
  writeText(huge, "[Header]\nNumFrames 250001\n[SegmentNames&Hierarchy]\nA GLOBAL\n");
  const std::string empty = dir.path("empty");
  std::filesystem::create_directory(empty);
  const struct {
    std::string capture, motionDir, error;
  } cases[] = {
      {dir.path("absent.htr"), "",
       "cannot open " + dir.path("absent.htr") + ": No such file or directory"},
      {empty, "", "cannot read " + empty + ": Is a directory"},
      {noFrames, "", "the capture has no frames"},
      {cycle, "", "is its own ancestor"},
      {huge, "", "250001 frames of 1 segments are more than a page can hold"},
      {WALK_CAPTURE, dir.path("absent-dir"), "absent-dir is not a directory"},
      {WALK_CAPTURE, WALK_CAPTURE, "walk.htr is not a directory"},
      {WALK_CAPTURE, empty, "holds no motion file for any segment of"},
  };
  for (const auto& c : cases) {
    ViewScene scene;
    std::string error;
    EXPECT_EQ(viewBuildScene(c.capture, c.motionDir, &scene, &error), 0) << c.capture;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.capture << " gave: " << error;
  }
}

// The page's largest distance and the proof's (verify.h) are one figure: both
// pose the two skeletons by the library's composition.
TEST(ViewBuildScene, ThePageAndTheProofAgreeOnTheLargestDistance) {
  const std::string dir = pellmora::testing::htrSamplesDir();
  std::vector<std::string> captures = {WALK_CAPTURE};
  for (const char* name : {"/egnaro_skel_anim.htr", "/maya_export.htr", "/xbot_anim1.HTR"}) {
    if (std::filesystem::is_regular_file(dir + name)) captures.push_back(dir + name);
  }
  for (const std::string& capture : captures) {
    pellmora::testing::ScratchDir out;
    convert(capture, out.dir());
    ViewScene scene;
    std::string error;
    ASSERT_EQ(viewBuildScene(capture, out.dir().string(), &scene, &error), 1) << error;
    EXPECT_EQ(scene.composition, VIEW_COMPOSITION);
    ASSERT_TRUE(scene.proof.ran) << capture;
    EXPECT_TRUE(scene.proof.error.empty()) << scene.proof.error;
    EXPECT_TRUE(scene.proof.passed) << capture;
    // The page's joints are float metres: a ten-thousandth of a millimetre.
    EXPECT_NEAR(largest(scene.distance) * 1000.0, scene.proof.maxDistanceMm, 2e-4) << capture;
  }
  if (captures.size() < 4) GTEST_SKIP() << "shared captures missing from " << dir;
}

TEST(ViewBuildScene, TheChecksWarningsAndNotesAreOnThePage) {
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(WALK_CAPTURE, "", &scene, &error), 1) << error;
  EXPECT_TRUE(scene.checkWarnings.empty());
  std::vector<std::string> codes;
  for (const std::string& note : scene.notes) codes.push_back(note.substr(0, note.find(':')));
  EXPECT_EQ(codes, (std::vector<std::string>{"key-rate", "units", "base-position"}));
  EXPECT_FALSE(scene.proof.ran);  // no motion files, no proof
}

// End segments are drawn as bones: BoneLengthAxis times the bone length from
// the joint, turned with the segment.
TEST(ViewBuildScene, EndSegmentsReachAlongTheirBone) {
  pellmora::testing::ScratchDir dir;
  const std::string capture = (dir.dir() / "c.htr").string();
  // Root A turned 90 degrees about Z at frame 1, 0 at frame 2; B hangs 100 mm
  // up A's Y with a 10 mm bone along BoneLengthAxis.
  const struct {
    const char* axis;
    double end1[3], end2[3];  // B's bone end at frames 1 and 2, metres
  } cases[] = {
      // Rz(90) turns +Y onto -X: B's joint at (-0.1, 0, 0), the bone on to (-0.11, 0, 0).
      {"Y", {-0.11, 0, 0}, {0, 0.11, 0}},
      // +X turns onto +Y: from (-0.1, 0, 0) to (-0.1, 0.01, 0).
      {"X", {-0.1, 0.01, 0}, {0.01, 0.1, 0}},
      {"Z", {-0.1, 0, 0.01}, {0, 0.1, 0.01}},
  };
  for (const auto& c : cases) {
    writeText(capture, std::string("[Header]\nNumFrames 2\nEulerRotationOrder ZYX\n"
                                   "BoneLengthAxis ") +
                           c.axis +
                           "\n[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n[BasePosition]\n"
                           "A 0 0 0 0 0 0 100\nB 0 100 0 0 0 0 10\n"
                           "[A]\n1 0 0 0 0 0 90 1\n2 0 0 0 0 0 0 1\n[B]\n1 0 0 0 0 0 0 1\n"
                           "2 0 0 0 0 0 0 1\n");
    ViewScene scene;
    std::string error;
    ASSERT_EQ(viewBuildScene(capture, "", &scene, &error), 1) << error;
    EXPECT_EQ(scene.endSegment, (std::vector<int>{0, 1})) << c.axis;
    ASSERT_EQ(scene.ends.size(), 2u * 2u * 3u);
    for (int a = 0; a < 3; ++a) {
      // A has a child: its end is its joint.
      EXPECT_EQ(scene.ends[static_cast<std::size_t>(a)],
                scene.capture[static_cast<std::size_t>(a)]);
      EXPECT_NEAR(scene.ends[3 + static_cast<std::size_t>(a)], c.end1[a], 1e-6) << c.axis << a;
      EXPECT_NEAR(scene.ends[9 + static_cast<std::size_t>(a)], c.end2[a], 1e-6) << c.axis << a;
    }
  }
}

// A capture of two takes: A and B run frames 1 to 3, then restart for take 2
// of 2 frames, in which A stands 100 mm further along X.
const char* const TWO_TAKES =
    "[Header]\nNumFrames 3\n[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n[BasePosition]\n"
    "A 0 0 0 0 0 0 100\nB 0 100 0 0 0 0 10\n"
    "[A]\n1 0 0 0 0 0 0 1\n2 0 0 0 0 0 0 1\n3 0 0 0 0 0 0 1\n"
    "[B]\n1 0 0 0 0 0 0 1\n2 0 0 0 0 0 0 1\n3 0 0 0 0 0 0 1\n"
    "[A]\n1 100 0 0 0 0 0 1\n2 100 0 0 0 0 0 1\n"
    "[B]\n1 0 0 0 0 0 0 1\n2 0 0 0 0 0 0 1\n";

// The take shown: asked for, or the one whose files the motion folder holds.
TEST(ViewBuildScene, ShowsTheTakeAskedForOrTheFoldersTake) {
  pellmora::testing::ScratchDir dir;
  const std::string capture = dir.path("takes.htr");
  writeText(capture, TWO_TAKES);
  const std::filesystem::path all = dir.dir() / "all", second = dir.dir() / "second";
  std::filesystem::create_directory(all);
  std::filesystem::create_directory(second);
  convert(capture, all);
  convert(capture, second, 2);
  const struct {
    const char* what;
    std::string motionDir;
    int take;  // asked for
    int shown, frames;
    double aX;  // A's joint along X at frame 1, metres
  } cases[] = {
      {"no take asked: take 1", "", 0, 1, 3, 0.0},
      {"take 2 asked", "", 2, 2, 2, 0.1},
      {"every take's folder: take 1", all.string(), 0, 1, 3, 0.0},
      {"every take's folder, take 2 asked", all.string(), 2, 2, 2, 0.1},
      {"the folder of take 2 alone", second.string(), 0, 2, 2, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewScene scene;
    std::string error;
    ASSERT_EQ(viewBuildScene(capture, c.motionDir, &scene, &error, c.take), 1) << error;
    EXPECT_EQ(scene.take, c.shown);
    EXPECT_EQ(scene.takeCount, 2);
    EXPECT_EQ(scene.frameCount, c.frames);
    EXPECT_EQ(scene.title, "takes.htr \u00b7 take " + std::to_string(c.shown) + " of 2");
    ASSERT_FALSE(scene.findings.empty());
    EXPECT_EQ(scene.findings[0].rfind("take " + std::to_string(c.shown) + " of 2 (", 0), 0u)
        << scene.findings[0];
    EXPECT_NEAR(scene.capture[0], c.aX, 1e-7);
    if (c.motionDir.empty()) continue;
    EXPECT_TRUE(scene.missing.empty());
    EXPECT_TRUE(scene.proof.passed) << scene.proof.error;
    EXPECT_LT(largest(scene.distance), 1e-6f);
  }
  ViewScene scene;
  std::string error;
  EXPECT_EQ(viewBuildScene(capture, "", &scene, &error, 3), 0);
  EXPECT_NE(error.find("the capture holds 2 takes; there is no take 3"), std::string::npos)
      << error;
  EXPECT_EQ(viewBuildScene(WALK_CAPTURE, "", &scene, &error, 2), 0);
  EXPECT_NE(error.find("the capture holds 1 take; there is no take 2"), std::string::npos) << error;
}

// What explains the picture is said once: a segment without rows is neither
// a segment without a motion file nor the check's missing section again.
TEST(ViewBuildScene, EachFindingIsSaidOnce) {
  pellmora::testing::ScratchDir dir;
  const std::string capture = dir.path("odd.htr");
  writeText(capture,
            "[Header]\nNumFrames 2\n[SegmentNames&Hierarchy]\nA GLOBAL\n[BasePosition]\n"
            "A 0 0 0 0 0 0 1\nS1 0 1 0 0 0 0 1\nS2 0 1 0 0 0 0 1\n[A]\n1 0 0 0 0 0 0 1\n"
            "[S1]\n1 9999999 0 0 0 0 0 1\n2 0 0 0 0 0 0 1\n");
  convert(capture, dir.dir());
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(capture, dir.dir().string(), &scene, &error), 1) << error;
  std::vector<std::string> codes;
  for (const std::string& f : scene.findings) codes.push_back(f.substr(0, f.find(':')));
  EXPECT_EQ(codes,
            (std::vector<std::string>{"2 segments are not in the hierarchy; they hang from GLOBAL",
                                      "segment S2 has no frame section; it keeps its base position",
                                      "frame-gap", "missing-data"}));
  EXPECT_TRUE(scene.missing.empty());
  EXPECT_TRUE(scene.warnings.empty());
  EXPECT_TRUE(scene.checkWarnings.empty());
  EXPECT_TRUE(scene.proof.passed);
}

// Rows that repeat the base pose explain a figure drawn twice its size: said on
// the drawing, not among the notes.
TEST(ViewBuildScene, RowsHoldingThePoseAreAFinding) {
  pellmora::testing::ScratchDir dir;
  const std::string capture = dir.path("whole.htr");
  writeText(capture,
            "[Header]\nNumFrames 1\n[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n[BasePosition]\n"
            "A 0 10 0 0 0 0 1\nB 0 5 0 0 0 0 1\n[A]\n1 0 10 0 0 0 0 1\n[B]\n1 0 5 0 0 0 0 1\n");
  convert(capture, dir.dir());
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(capture, dir.dir().string(), &scene, &error), 1) << error;
  std::vector<std::string> codes;
  for (const std::string& f : scene.findings) codes.push_back(f.substr(0, f.find(':')));
  EXPECT_EQ(codes, std::vector<std::string>{"rows-hold-pose"});
  for (const std::string& n : scene.notes)
    EXPECT_EQ(n.rfind("rows-hold-pose", 0), std::string::npos);
}

// A capture whose rows repeat its base and one whose rows are true changes, posed by
// both readings of the rows (metres; no CalibrationUnits: millimetres): relative
// composes the base (the first doubled), whole takes each row as the segment's local
// transform. The motion files of the plain conversion pose and prove alike under
// either, and under whole rows-hold-pose no longer explains the figure.
TEST(ViewBuildScene, RowsPoseAsTheOptionReadsThem) {
  const std::string header =
      "[Header]\nNumFrames 1\n[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n[BasePosition]\n"
      "A 0 10 0 0 0 0 1\nB 0 5 0 0 0 0 1\n";
  const struct {
    const char* what;
    const char* rows;
    int reading;
    float a, b;  // the joints' heights
    bool heldFinding;
  } cases[] = {
      {"repeating, relative", "[A]\n1 0 10 0 0 0 0 1\n[B]\n1 0 5 0 0 0 0 1\n", POSE_ROWS_RELATIVE,
       0.020f, 0.030f, true},
      {"repeating, whole", "[A]\n1 0 10 0 0 0 0 1\n[B]\n1 0 5 0 0 0 0 1\n", POSE_ROWS_WHOLE, 0.010f,
       0.015f, false},
      {"changing, relative", "[A]\n1 0 1 0 0 0 0 1\n[B]\n1 0 0 0 0 0 0 1\n", POSE_ROWS_RELATIVE,
       0.011f, 0.016f, false},
      {"changing, whole", "[A]\n1 0 1 0 0 0 0 1\n[B]\n1 0 0 0 0 0 0 1\n", POSE_ROWS_WHOLE, 0.001f,
       0.001f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pellmora::testing::ScratchDir dir;
    const std::string capture = dir.path("rows.htr");
    writeText(capture, header + c.rows);
    convert(capture, dir.dir());
    ViewScene scene;
    std::string error;
    ConversionOptions written;
    written.rows = c.reading;
    ASSERT_EQ(viewBuildScene(capture, dir.dir().string(), &scene, &error, 0, &written), 1) << error;
    ASSERT_EQ(scene.capture.size(), 6u);
    EXPECT_NEAR(scene.capture[1], c.a, 1e-6f);
    EXPECT_NEAR(scene.capture[4], c.b, 1e-6f);
    EXPECT_EQ(scene.motion, scene.capture);
    EXPECT_TRUE(scene.proof.passed) << scene.proof.error;
    EXPECT_EQ(scene.composition, c.reading == POSE_ROWS_WHOLE ? VIEW_WHOLE_ROWS : VIEW_COMPOSITION);
    bool held = false;
    for (const std::string& f : scene.findings) held = held || f.rfind("rows-hold-pose", 0) == 0;
    EXPECT_EQ(held, c.heldFinding);
  }
}

// A proof that fails is a finding on the drawing, in words that say so.
TEST(ViewBuildScene, AFailedProofIsAFinding) {
  pellmora::testing::ScratchDir dir;
  convert(WALK_CAPTURE, dir.dir());
  // The left foot's file driving the right foot: that foot is off.
  std::filesystem::copy_file(dir.path("LeftUpperLeg.mot"), dir.path("RightUpperLeg.mot"),
                             std::filesystem::copy_options::overwrite_existing);
  ViewScene scene;
  std::string error;
  ASSERT_EQ(viewBuildScene(WALK_CAPTURE, dir.dir().string(), &scene, &error), 1) << error;
  EXPECT_FALSE(scene.proof.passed);
  ASSERT_EQ(scene.findings.size(), 1u);
  EXPECT_EQ(scene.findings[0].rfind("proof FAILED: a joint ", 0), 0u) << scene.findings[0];
  EXPECT_NE(scene.findings[0].find("(tolerance 0 mm), at Right"), std::string::npos)
      << scene.findings[0];
  // The file that differs, not the joint farthest off below it.
  EXPECT_NE(scene.findings[0].find("the error starts at segment RightUpperLeg, take 1, "),
            std::string::npos)
      << scene.findings[0];
}

// The public BVH samples: each drawn from its own joints, upright (the people
// taller than wide in the first frame) and on its motion files.
TEST(ViewBuildScene, BvhSamplesStandUpright) {
  const std::string dir = pellmora::testing::bvhSamplesDir();
  const struct {
    const char* file;
    bool person;
  } samples[] = {{"example.bvh", true}, {"test_freebvh.bvh", true}, {"sinusoidal.bvh", false}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.file);
    const std::string capture = dir + "/" + sample.file;
    if (!std::filesystem::is_regular_file(capture)) GTEST_SKIP() << "no " << capture;
    pellmora::testing::ScratchDir out;
    convert(capture, out.dir());
    ViewScene scene;
    std::string error;
    ASSERT_EQ(viewBuildScene(capture, out.dir().string(), &scene, &error), 1) << error;
    EXPECT_EQ(scene.firstFrame, 0);
    EXPECT_EQ(scene.upAxis, 1);
    EXPECT_TRUE(scene.missing.empty());
    EXPECT_TRUE(scene.warnings.empty());
    EXPECT_LT(largest(scene.distance), 1e-4f);
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t j = 0; j < scene.names.size(); ++j) {
      for (std::size_t k = 0; k < 3; ++k) {
        const float v = scene.capture[j * 3 + k];
        ASSERT_TRUE(std::isfinite(v));
        low[k] = std::min(low[k], v);
        high[k] = std::max(high[k], v);
      }
    }
    if (!sample.person) continue;
    const float height = high[1] - low[1];
    EXPECT_GT(height, high[0] - low[0]);
    EXPECT_GT(height, high[2] - low[2]);
    EXPECT_GT(height, 0.5f);  // centimetres read as such: a person, not a toy or a tower
    EXPECT_LT(height, 2.5f);
  }
}

}  // namespace
}  // namespace pellmora

// The pipeline from a scanned capture to motion files: the rotation chain,
// the bytes of whole files, and what lands in the output directory.

#include "pellmora/convert/pipeline.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "pellmora/htr/htr_scanner.h"
#include "pellmora/parallel/parallel.h"
#include "pellmora/testing/motion_lines.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using testing::formatLines;
using testing::formatText;
using testing::keyLine;
using testing::SCALE_BLOCKS;

std::vector<MotionFrame> convert(const std::vector<HtrFrame>& captured,
                                 int order = HTR_DEFAULT_ROTATION_ORDER,
                                 int units = ROTATION_DEGREES) {
  std::vector<MotionFrame> frames(captured.size());
  motionFramesFromCapture(captured.data(), static_cast<int>(captured.size()), order, units,
                          frames.data());
  return frames;
}

// Two frames of translation (10.5, 0, -250) and no rotation.
TEST(MotionFile, WorkedExampleBytes) {
  const HtrFrame frame{{10.5f, 0.0f, -250.0f}, {0.0f, 0.0f, 0.0f}};
  const std::string expected =
      std::string(
          "QXMO\n3\n\nNumChannel 9\n"
          "Channel 0\n{ Envelope\n  2\n"
          "  Key 0.001050 0 0 0 0 0 0 0 0\n  Key 0.001050 0.04 0 0 0 0 0 0 0\n"
          "  Behaviors 1 1\n}\n"
          "Channel 1\n{ Envelope\n  2\n"
          "  Key 0.000000 0 0 0 0 0 0 0 0\n  Key 0.000000 0.04 0 0 0 0 0 0 0\n"
          "  Behaviors 1 1\n}\n"
          "Channel 2\n{ Envelope\n  2\n"
          "  Key -0.025000 0 0 0 0 0 0 0 0\n  Key -0.025000 0.04 0 0 0 0 0 0 0\n"
          "  Behaviors 1 1\n}\n"
          // Heading and bank are negated zeros; the pitch of
          // the identity comes back as -0 from the conversion.
          "Channel 3\n{ Envelope\n   2\n"
          "  Key -0.000000 0 0 0 0 0 0 0 0\n  Key -0.000000 0.04 0 0 0 0 0 0 0\n"
          "  Behaviors 1 1\n}\n"
          "Channel 4\n{ Envelope\n  2\n"
          "  Key -0.000000 0 0 0 0 0 0 0 0\n  Key -0.000000 0.04 0 0 0 0 0 0 0\n"
          "  Behaviors 1 1\n}\n"
          "Channel 5\n{ Envelope\n  2\n"
          "  Key -0.000000 0 0 0 0 0 0 0 0\n  Key -0.000000 0.04 0 0 0 0 0 0 0\n"
          "  Behaviors 1 1\n}\n") +
      SCALE_BLOCKS;
  const auto lines = formatLines(convert({frame, frame}));
  EXPECT_EQ(lines.size(), 6u * 2 + 52);
  std::string text;
  for (const auto& line : lines) text += line;
  EXPECT_EQ(text, expected);
}

TEST(MotionFile, RotationsBecomeHeadingPitchBank) {
  // One rotation about each axis, in degrees: Y turns the heading, X the
  // pitch, Z the bank; heading and bank are negated.
  const auto frames =
      convert({HtrFrame{{}, {0, 45, 0}}, HtrFrame{{}, {10, 0, 0}}, HtrFrame{{}, {0, 0, 30}}});
  EXPECT_NEAR(frames[0].rotation[0], -M_PI / 4, 1e-6);
  EXPECT_NEAR(frames[1].rotation[1], 10 * M_PI / 180, 1e-6);
  EXPECT_NEAR(frames[2].rotation[2], -M_PI / 6, 1e-6);
  const auto lines = formatLines(frames);
  EXPECT_EQ(lines[keyLine(3, 0, 3)], "  Key -0.785398 0 0 0 0 0 0 0 0\n");
  EXPECT_EQ(lines[keyLine(4, 1, 3)], "  Key 0.174533 0.04 0 0 0 0 0 0 0\n");
  EXPECT_EQ(lines[keyLine(5, 2, 3)], "  Key -0.523599 0.08 0 0 0 0 0 0 0\n");

  // The same rotation given in radians converts alike.
  const float r = static_cast<float>(30.0 * DEG_TO_RAD);
  const auto radians =
      convert({HtrFrame{{}, {0, 0, r}}}, HTR_DEFAULT_ROTATION_ORDER, ROTATION_RADIANS);
  EXPECT_EQ(radians[0].rotation[2], frames[2].rotation[2]);
}

class MotionFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text =
        "[Header] NumFrames 2 [BasePosition]\nHips 0 0 0 0 0 0 1\nChest 0 0 0 0 0 0 1\n"
        "[Hips] 1 10.5 0 -250 0 0 0 1\n2 10.5 0 -250 0 0 0 1\n"
        "[Chest] 1 0 0 0 0 0 0 1\n2 0 0 0 5 0 0 1\n";
    area.text.assign(text.begin(), text.end());
    sections = htrScan(&area);
    directory = testing::prefixOf(dir);
  }
  testing::ScratchDir dir;
  WorkArea area;
  std::string directory;
  int sections = 0;
};

TEST_F(MotionFilesTest, OneFilePerSectionNothingElse) {
  ASSERT_EQ(sections, 2);
  EXPECT_EQ(writeMotionFiles(&area, sections, directory.c_str()), 1);
  EXPECT_EQ(testing::listDir(testing::dirOf(dir)),
            (std::vector<std::string>{"Chest.mot", "Hips.mot"}));
  const std::string hips = testing::readFile(dir.path("Hips.mot"));
  EXPECT_NE(hips.find("Channel 0\n{ Envelope\n  2\n  Key 0.001050 0 0 0 0 0 0 0 0\n"),
            std::string::npos);
  // The Chest's second frame turns 5 degrees about X: its pitch.
  EXPECT_NE(testing::readFile(dir.path("Chest.mot"))
                .find("Channel 4\n{ Envelope\n  2\n  Key -0.000000 0 0 0 0 0 0 0 0\n"
                      "  Key 0.087266 0.04 0 0 0 0 0 0 0\n"),
            std::string::npos);
}

// A caller's thread count, in range or not, writes the files of the default.
TEST_F(MotionFilesTest, AnyThreadCountWritesTheSameFiles) {
  ASSERT_EQ(writeMotionFiles(&area, sections, directory.c_str()), 1);
  const std::string hips = testing::readFile(dir.path("Hips.mot"));
  const std::string chest = testing::readFile(dir.path("Chest.mot"));
  for (const int threads : {1, 2, MAX_THREADS, 0, -1, MAX_THREADS + 1}) {
    SCOPED_TRACE(threads);
    testing::ScratchDir out;
    const std::string prefix = testing::prefixOf(out);
    EXPECT_EQ(writeMotionFiles(&area, sections, prefix.c_str(), threads), 1);
    EXPECT_EQ(testing::listDir(testing::dirOf(out)),
              (std::vector<std::string>{"Chest.mot", "Hips.mot"}));
    EXPECT_EQ(testing::readFile(out.path("Hips.mot")), hips);
    EXPECT_EQ(testing::readFile(out.path("Chest.mot")), chest);
  }
}

TEST_F(MotionFilesTest, UnwritableFileDoesNotStopTheOthers) {
  ASSERT_EQ(::mkdir(dir.path("Hips.mot").c_str(), 0700), 0);  // the name is taken by a directory
  EXPECT_EQ(writeMotionFiles(&area, sections, directory.c_str()), 0);
  EXPECT_EQ(testing::listDir(testing::dirOf(dir)),
            (std::vector<std::string>{"Chest.mot", "Hips.mot"}));
  EXPECT_FALSE(testing::readFile(dir.path("Chest.mot")).empty());
}

// A write that fails part-way (here the file-size limit) must leave the
// earlier file as it was and no temporary behind.
TEST_F(MotionFilesTest, FailedWriteKeepsTheEarlierFile) {
  ASSERT_EQ(writeMotionFiles(&area, sections, directory.c_str()), 1);
  const std::string before = testing::readFile(dir.path("Hips.mot"));
  area.frameCount = 2000;  // about 300 kB per file
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t bytes = rlim_t{64} * 1024;
    const rlimit limit{bytes, bytes};
    if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      ::_exit(2);  // no limit, no failure to provoke
    ::_exit(writeMotionFiles(&area, sections, directory.c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the failure was not reported, 2: no size limit";
  EXPECT_EQ(testing::readFile(dir.path("Hips.mot")), before);
  EXPECT_EQ(testing::listDir(testing::dirOf(dir)),
            (std::vector<std::string>{"Chest.mot", "Hips.mot"}));
}

TEST_F(MotionFilesTest, TooManyFramesWritesNothing) {
  area.frameCount = MAX_FRAME_NUMBER + 1;
  EXPECT_EQ(writeMotionFiles(&area, sections, directory.c_str()), 0);
  EXPECT_TRUE(testing::listDir(testing::dirOf(dir)).empty());
}

TEST(MotionFileLocale, CommaDecimalMarkChangesNoByte) {
  testing::ScratchDir scratch;
  const std::vector<MotionFrame> frames = convert({HtrFrame{{10.5f, -3.25f, 7}, {12, -40, 33}}});
  const std::string plain = formatText(frames);
  const std::string locale = testing::commaLocale(testing::dirOf(scratch));
  if (locale.empty()) GTEST_SKIP() << "no locale with a decimal comma available";
  ASSERT_TRUE(std::setlocale(LC_ALL, locale.c_str()));
  const std::string localized = formatText(frames);
  (void)std::setlocale(LC_ALL, "C");  // "C" is always there
  EXPECT_EQ(localized, plain);
}

}  // namespace
}  // namespace pellmora

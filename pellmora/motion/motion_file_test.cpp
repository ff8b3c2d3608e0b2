#include "pellmora/motion/motion_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/testing/test_files.h"

namespace pellmora {
namespace {

int appendLine(void* context, const char* line, std::size_t length) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
  return 1;
}

std::vector<std::string> formatLines(const std::vector<MotionFrame>& frames) {
  std::vector<std::string> lines;
  EXPECT_EQ(formatMotionFile(frames.data(), static_cast<int>(frames.size()), appendLine, &lines),
            1);
  return lines;
}

std::string formatText(const std::vector<MotionFrame>& frames) {
  std::string text;
  for (const auto& line : formatLines(frames)) text += line;
  return text;
}

std::vector<MotionFrame> convert(const std::vector<HtrFrame>& captured,
                                 int order = HTR_DEFAULT_ROTATION_ORDER,
                                 int units = ROTATION_DEGREES) {
  std::vector<MotionFrame> frames(captured.size());
  motionFramesFromCapture(captured.data(), static_cast<int>(captured.size()), order, units,
                          frames.data());
  return frames;
}

// Index of the line of key `key` of keyed channel `channel` (0..5): four file
// lines, then blocks of frameCount + 5 lines with the keys after three.
std::size_t keyLine(int channel, int key, int frameCount) {
  const std::size_t block = static_cast<std::size_t>(frameCount) + 5;
  return 4 + static_cast<std::size_t>(channel) * block + 3 + static_cast<std::size_t>(key);
}

constexpr const char* SCALE_BLOCKS =
    "Channel 6\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
    "Channel 7\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
    "Channel 8\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";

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

TEST(MotionFile, NoFramesGivesEmptyKeyedChannels) {
  std::string expected = "QXMO\n3\n\nNumChannel 9\n";
  for (int c = 0; c < 6; ++c) {
    expected += "Channel " + std::to_string(c) + "\n{ Envelope\n" + (c == 3 ? "   0\n" : "  0\n") +
                "  Behaviors 1 1\n}\n";
  }
  expected += SCALE_BLOCKS;
  EXPECT_EQ(formatText({}), expected);
}

TEST(MotionFile, KeyTimesAreSingleRoundedTwentyFifths) {
  const auto lines = formatLines(std::vector<MotionFrame>(3000));
  const struct {
    int key;
    const char* time;
  } cases[] = {{0, "0"}, {1, "0.04"}, {13, "0.52"}, {25, "1"}, {2999, "119.96"}};
  for (const auto& c : cases) {
    EXPECT_EQ(lines[keyLine(0, c.key, 3000)],
              std::string("  Key 0.000000 ") + c.time + " 0 0 0 0 0 0 0\n");
  }
}

TEST(MotionFile, PositionValuesPrintAsFixedSixDecimals) {
  const struct {
    float translation;
    const char* text;
  } cases[] = {
      {-0.0f, "-0.000000"},   {0.004f, "0.000000"},      {-0.004f, "-0.000000"},
      {12345.0f, "1.234500"}, {-1e9f, "-100000.000000"}, {0.5f, "0.000050"},
  };
  for (const auto& c : cases) {
    MotionFrame frame{};
    frame.position[0] = c.translation;
    EXPECT_EQ(formatLines({frame})[keyLine(0, 0, 1)],
              std::string("  Key ") + c.text + " 0 0 0 0 0 0 0 0\n")
        << c.translation;
  }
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

TEST(MotionFile, SinkRefusalStopsTheFile) {
  struct Counter {
    int calls = 0;
  } counter;
  const auto refuseFifth = [](void* context, const char*, std::size_t) {
    return ++static_cast<Counter*>(context)->calls < 5 ? 1 : 0;
  };
  std::vector<MotionFrame> frames(3);
  EXPECT_EQ(formatMotionFile(frames.data(), 3, refuseFifth, &counter), 0);
  EXPECT_EQ(counter.calls, 5);
}

TEST(MotionFileName, NamesNeverSteerThePath) {
  const struct {
    const char* directory;
    const char* name;
    const char* path;
  } cases[] = {
      {"/out/", "Hips", "/out/Hips.mot"},   {"/out/", "a/b\\c:d", "/out/a_b_c_d.mot"},
      {"/out/", "../up", "/out/.._up.mot"}, {"/out/", "C:evil", "/out/C_evil.mot"},
      {"/out", "Hips", "/outHips.mot"},  // the directory text is used as given
  };
  std::string path;
  for (const auto& c : cases) {
    motionFileName(c.directory, c.name, &path);
    EXPECT_EQ(path, c.path);
  }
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
    const std::string prefix = testing::prefixOf(dir);
    prefix.copy(area.directory, prefix.size());
    area.directory[prefix.size()] = '\0';
  }
  testing::ScratchDir dir;
  WorkArea area;
  int sections = 0;
};

TEST_F(MotionFilesTest, OneFilePerSectionNothingElse) {
  ASSERT_EQ(sections, 2);
  EXPECT_EQ(writeMotionFiles(&area, sections), 1);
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

TEST_F(MotionFilesTest, UnwritableFileDoesNotStopTheOthers) {
  ASSERT_EQ(::mkdir(dir.path("Hips.mot").c_str(), 0700), 0);  // the name is taken by a directory
  EXPECT_EQ(writeMotionFiles(&area, sections), 0);
  EXPECT_EQ(testing::listDir(testing::dirOf(dir)),
            (std::vector<std::string>{"Chest.mot", "Hips.mot"}));
  EXPECT_FALSE(testing::readFile(dir.path("Chest.mot")).empty());
}

// A write that fails part-way (here the file-size limit) must leave the
// earlier file as it was and no temporary behind.
TEST_F(MotionFilesTest, FailedWriteKeepsTheEarlierFile) {
  ASSERT_EQ(writeMotionFiles(&area, sections), 1);
  const std::string before = testing::readFile(dir.path("Hips.mot"));
  area.frameCount = 2000;  // about 300 kB per file
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t bytes = rlim_t{64} * 1024;
    const rlimit limit{bytes, bytes};
    if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      ::_exit(2);  // no limit, no failure to provoke
    ::_exit(writeMotionFiles(&area, sections) == 0 ? 0 : 1);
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
  EXPECT_EQ(writeMotionFiles(&area, sections), 0);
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

/*
 * Pins the exact text of the motion file, its stop at a refused line, and the building of its file
 * name. The text tests compare formatted lines with literal strings, picking a key's line by
 * channel, key and frame count.
 */
#include "pellmora/motion/motion_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellmora/testing/motion_lines.h"

namespace pellmora {
namespace {

using testing::formatLines;
using testing::formatText;
using testing::keyLine;
using testing::SCALE_BLOCKS;

TEST(MotionFile, NoFramesGivesEmptyKeyedChannels) {
  std::string expected = "QXMO\n3\n\nNumChannel 9\n";
  // Without frames the six keyed channels still write their blocks with a count of 0, channel 3
  // with its wider indent, while the scale channels keep their single key.
  for (int c = 0; c < 6; ++c) {
    expected += "Channel " + std::to_string(c) + "\n{ Envelope\n" + (c == 3 ? "   0\n" : "  0\n") +
                "  Behaviors 1 1\n}\n";
  }
  expected += SCALE_BLOCKS;
  EXPECT_EQ(formatText({}), expected);
}

TEST(MotionFile, KeyTimesAreSingleRoundedTwentyFifths) {
  // Zeroed frames print every value as 0.000000, so only the time differs between the lines
  // checked, such as 13 / 25 = 0.52.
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
  // Values are scaled by 0.0001 before printing: 0.004 becomes 0.0000004, which rounds to zero at
  // six decimals, and a negative value keeps its sign even then.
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
    // Key 0 is at time 0, so eight zeros follow the value: the time and the seven of the tail.
    EXPECT_EQ(formatLines({frame})[keyLine(0, 0, 1)],
              std::string("  Key ") + c.text + " 0 0 0 0 0 0 0 0\n")
        << c.translation;
  }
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
  // The four header lines are taken and the fifth, "Channel 0", is refused; a count above 5 would
  // mean lines were still offered afterwards.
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

}  // namespace
}  // namespace pellmora

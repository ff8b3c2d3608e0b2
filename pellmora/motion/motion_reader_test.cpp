#include "pellmora/motion/motion_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pellmora/motion/motion_file.h"
#include "pellmora/testing/scratch_dir.h"

namespace pellmora {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) {
    text += lines[i] + "\n";
  }
  return text;
}

// 1-based number of the first line that equals `text`.
int lineOf(const std::vector<std::string>& lines, const std::string& text) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == text) {
      return static_cast<int>(i) + 1;
    }
  }
  ADD_FAILURE() << "no line " << text;
  return 0;
}

std::vector<float> keyValues(const Envelope* envelope) {
  std::vector<float> values;
  for (const EnvelopeKey* key = envelope->keys; key != nullptr; key = key->next) {
    values.push_back(key->value);
  }
  return values;
}

bool allChannelsNull(const MotionFile& motion) {
  for (const Envelope* channel : motion.channels) {
    if (channel != nullptr) {
      return false;
    }
  }
  return true;
}

TEST(MotionReader, ReadsTheHandWrittenFixture) {
  MotionFile motion;
  MotionReadFailure failure;
  std::string path =
      std::string(PELLMORA_SOURCE_DIR) + "/pellmora/motion/testdata/three_frames.mot";
  ASSERT_EQ(readMotionFile(path.c_str(), &motion, &failure), MOTION_READ_OK);
  EXPECT_EQ(failure.channel, -1);

  const std::vector<float> expected[MOTION_CHANNEL_COUNT] = {{0.1f, 0.2f, 0.15f},
                                                             {1.0f, 1.05f, 1.0f},
                                                             {-0.025f, 0.0f, 0.025f},
                                                             {0.0f, 0.5f, -0.5f},
                                                             {0.1f, 0.1f, 0.1f},
                                                             {-0.0f, -0.2f, -0.4f},
                                                             {1.0f},
                                                             {1.0f},
                                                             {1.0f}};
  for (int c = 0; c < MOTION_CHANNEL_COUNT; ++c) {
    SCOPED_TRACE(c);
    const Envelope* envelope = motion.channels[c];
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->keyCount, static_cast<int>(expected[c].size()));
    EXPECT_EQ(envelope->preBehavior, BEHAVIOR_CONSTANT);
    EXPECT_EQ(envelope->postBehavior, BEHAVIOR_CONSTANT);
    std::vector<float> values = keyValues(envelope);
    ASSERT_EQ(values.size(), expected[c].size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(values[i]),
                std::bit_cast<std::uint32_t>(expected[c][i]))
          << i;
    }
    const float times[3] = {0.0f, 0.04f, 0.08f};
    int i = 0;
    const EnvelopeKey* previous = nullptr;
    for (const EnvelopeKey* key = envelope->keys; key != nullptr; key = key->next, ++i) {
      EXPECT_EQ(key->time, times[i]);
      EXPECT_EQ(key->shape, SHAPE_TCB);
      EXPECT_EQ(key->prev, previous);
      previous = key;
    }
  }
  freeMotionFile(&motion);
  EXPECT_TRUE(allChannelsNull(motion));
}

// A converter output of 40 frames with positions and rotations that change every frame.
std::string writeConverterOutput(const std::string& path, std::vector<MotionFrame>* frames) {
  frames->resize(40);
  for (int i = 0; i < 40; ++i) {
    MotionFrame& f = (*frames)[i];
    for (int a = 0; a < 3; ++a) {
      f.position[a] = static_cast<float>(1000.0 * std::sin(0.1 * i + a));
      f.rotation[a] = static_cast<float>(0.8 * std::cos(0.13 * i + 2 * a));
    }
  }
  std::string text;
  EXPECT_EQ(formatMotionFile(
                frames->data(), 40,
                [](void* context, const char* line, std::size_t length) {
                  static_cast<std::string*>(context)->append(line, length);
                  return 1;
                },
                &text),
            1);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(MotionReader, ReadsAConverterOutputBackIntoItsNineChannels) {
  testing::ScratchDir scratch;
  std::vector<MotionFrame> frames;
  std::string path = writeConverterOutput(scratch.path("converted.mot"), &frames);
  MotionFile motion;
  ASSERT_EQ(readMotionFile(path.c_str(), &motion, nullptr), MOTION_READ_OK);
  for (int c = 0; c < MOTION_CHANNEL_COUNT; ++c) {
    SCOPED_TRACE(c);
    const Envelope* envelope = motion.channels[c];
    ASSERT_NE(envelope, nullptr);
    std::vector<float> values = keyValues(envelope);
    ASSERT_EQ(envelope->keyCount, c < 6 ? 40 : 1);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(envelope->keyCount));
    int i = 0;
    for (const EnvelopeKey* key = envelope->keys; key != nullptr; key = key->next, ++i) {
      // The file keeps six decimals of each value and six digits of each time.
      double value = c < 3   ? frames[i].position[c] * POSITION_SCALE
                     : c < 6 ? frames[i].rotation[c - 3]
                             : 1.0;
      EXPECT_NEAR(key->value, value, 6e-7) << i;
      EXPECT_NEAR(key->time, c < 6 ? i / KEY_RATE : 0.0, 1e-6) << i;
    }
  }
  freeMotionFile(&motion);
}

TEST(MotionReader, DamagedFilesGiveAClearStatusWithNothingLeft) {
  testing::ScratchDir scratch;
  std::vector<MotionFrame> frames;
  std::string good = readText(writeConverterOutput(scratch.path("source.mot"), &frames));
  std::vector<std::string> lines = splitLines(good);
  ASSERT_EQ(lines.size(), 6u * 40 + 52);

  auto replaced = [&](const std::string& from, const std::string& to) {
    std::vector<std::string> copy = lines;
    copy[lineOf(lines, from) - 1] = to;
    return joinLines(copy, copy.size());
  };
  auto without = [&](int first, int last) {  // drops lines first..last (1-based)
    std::vector<std::string> copy = lines;
    copy.erase(copy.begin() + first - 1, copy.begin() + last);
    return joinLines(copy, copy.size());
  };
  int channel4 = lineOf(lines, "Channel 4");
  int channel5 = lineOf(lines, "Channel 5");
  int channel2 = lineOf(lines, "Channel 2");
  int channel8 = lineOf(lines, "Channel 8");
  int count = static_cast<int>(lines.size());

  struct Case {
    const char* what;
    std::string text;
    int status;
    int channel;
    int line;
  };
  const Case cases[] = {
      {"empty file", "", MOTION_READ_NOT_MOTION, -1, 1},
      {"envelope file", "{ Envelope\n  0\n  Behaviors 1 1\n}\n", MOTION_READ_NOT_MOTION, -1, 1},
      {"wrong magic", replaced("QXMO", "LWMO"), MOTION_READ_NOT_MOTION, -1, 1},
      {"wrong version", replaced("3", "2"), MOTION_READ_NOT_MOTION, -1, 2},
      {"no empty line", without(3, 3), MOTION_READ_NOT_MOTION, -1, 3},
      {"eight channels", replaced("NumChannel 9", "NumChannel 8"), MOTION_READ_BAD_CHANNEL_COUNT,
       -1, 4},
      {"no channel count", without(4, 4), MOTION_READ_BAD_CHANNEL_COUNT, -1, 4},
      {"header only", joinLines(lines, 4), MOTION_READ_MISSING_CHANNEL, 0, 5},
      {"channel 4 removed", without(channel4, channel5 - 1), MOTION_READ_MISSING_CHANNEL, 4,
       channel4},
      {"channel renumbered", replaced("Channel 3", "Channel 7"), MOTION_READ_MISSING_CHANNEL, 3,
       lineOf(lines, "Channel 3")},
      // 2^32 + 9 and 2^32 + 3: a number that int cannot hold is no number, not a wrapped one.
      {"channel count beyond int", replaced("NumChannel 9", "NumChannel 4294967305"),
       MOTION_READ_BAD_CHANNEL_COUNT, -1, 4},
      {"channel number beyond int", replaced("Channel 3", "Channel 4294967299"),
       MOTION_READ_MISSING_CHANNEL, 3, lineOf(lines, "Channel 3")},
      {"channel number with junk", replaced("Channel 3", "Channel 3x"), MOTION_READ_MISSING_CHANNEL,
       3, lineOf(lines, "Channel 3")},
      {"last channel missing", joinLines(lines, channel8 - 1), MOTION_READ_MISSING_CHANNEL, 8,
       channel8},
      {"cut inside a block", joinLines(lines, channel2 + 10), MOTION_READ_BAD_BLOCK, 2,
       channel2 + 1},
      {"cut before the last }", joinLines(lines, count - 1), MOTION_READ_BAD_BLOCK, 8, count},
      {"last line without line end", good.substr(0, good.size() - 1), MOTION_READ_BAD_BLOCK, 8,
       count},
      {"key count too large", replaced("   40", "   41"), MOTION_READ_BAD_BLOCK, 3,
       lineOf(lines, "Channel 3") + 1},
      {"block not closed", without(channel5 - 1, channel5 - 1), MOTION_READ_BAD_BLOCK, 4,
       channel5 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = scratch.path("damaged.mot");
    writeText(damaged, c.text);
    MotionFile motion;
    MotionReadFailure failure{-2, -2};
    EXPECT_EQ(readMotionFile(damaged.c_str(), &motion, &failure), c.status);
    EXPECT_EQ(failure.channel, c.channel);
    EXPECT_EQ(failure.line, c.line);
    EXPECT_TRUE(allChannelsNull(motion));
  }

  MotionFile motion;
  MotionReadFailure failure;
  EXPECT_EQ(readMotionFile(scratch.path("no_such_file.mot").c_str(), &motion, &failure),
            MOTION_READ_CANNOT_OPEN);
  EXPECT_EQ(failure.channel, -1);
  EXPECT_EQ(failure.line, 0);
  EXPECT_TRUE(allChannelsNull(motion));
  EXPECT_EQ(readMotionFile(nullptr, &motion, nullptr), MOTION_READ_CANNOT_OPEN);
  for (int status = MOTION_READ_OK; status <= MOTION_READ_BAD_BLOCK + 1; ++status) {
    EXPECT_GT(std::string(motionReadStatusText(status)).size(), 3u);
  }
}

// Channel numbers and the channel count are whole integers as every
// whole-word number of the tools is: a sign and leading zeros are allowed.
TEST(MotionReader, NumbersAreWholeIntegers) {
  testing::ScratchDir scratch;
  std::vector<MotionFrame> frames;
  std::string good = readText(writeConverterOutput(scratch.path("source.mot"), &frames));
  const struct {
    const char* from;
    const char* to;
  } spellings[] = {{"Channel 3", "Channel +3"},
                   {"Channel 0", "Channel -0"},
                   {"Channel 8", "Channel 0008"},
                   {"NumChannel 9", "NumChannel +09"}};
  for (const auto& s : spellings) {
    SCOPED_TRACE(s.to);
    std::string text = good;
    text.replace(text.find(std::string(s.from) + "\n"), std::strlen(s.from), s.to);
    const std::string path = scratch.path("spelled.mot");
    writeText(path, text);
    MotionFile motion;
    EXPECT_EQ(readMotionFile(path.c_str(), &motion, nullptr), MOTION_READ_OK);
    freeMotionFile(&motion);
  }
}

TEST(MotionReader, AcceptsWindowsLineEndsAndIgnoresWhatFollowsTheLastBlock) {
  testing::ScratchDir scratch;
  std::vector<MotionFrame> frames;
  std::string path = writeConverterOutput(scratch.path("crlf.mot"), &frames);
  std::string text = readText(path);
  std::string crlf;
  for (char c : text) {
    if (c == '\n') {
      crlf += '\r';
    }
    crlf += c;
  }
  for (const std::string& variant : {crlf, text + "\nnotes the reader never looks at\n"}) {
    writeText(path, variant);
    MotionFile motion;
    ASSERT_EQ(readMotionFile(path.c_str(), &motion, nullptr), MOTION_READ_OK);
    EXPECT_EQ(motion.channels[5]->keyCount, 40);
    EXPECT_EQ(motion.channels[8]->keyCount, 1);
    freeMotionFile(&motion);
  }
}

// Mutations of the fixture: the reader ends, stays in bounds, releases what it built on
// rejection (the sanitizer build checks), and on success hands over nine well-formed lists.
TEST(MotionReader, SurvivesMutatedFiles) {
  testing::ScratchDir scratch;
  const std::string seed =
      readText(std::string(PELLMORA_SOURCE_DIR) + "/pellmora/motion/testdata/three_frames.mot");
  const char alphabet[] = "{}QXMONumChanelKeyBhviors Envelope0123456789.-+eEnaif\n\t\r";
  std::mt19937 random(20261222);
  std::string path = scratch.path("mutated.mot");
  int accepted = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text = seed;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits; ++i) {
      std::size_t at = random() % text.size();
      char c = alphabet[random() % (sizeof alphabet - 1)];
      switch (random() % 3) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        default: text.erase(at, 1 + random() % 8);
      }
    }
    writeText(path, text);
    MotionFile motion;
    MotionReadFailure failure;
    int status = readMotionFile(path.c_str(), &motion, &failure);
    ASSERT_GE(status, MOTION_READ_OK);
    ASSERT_LE(status, MOTION_READ_BAD_BLOCK);
    if (status != MOTION_READ_OK) {
      EXPECT_TRUE(allChannelsNull(motion));
      EXPECT_GE(failure.line, 1);
      continue;
    }
    ++accepted;
    for (const Envelope* channel : motion.channels) {
      ASSERT_NE(channel, nullptr);
      EXPECT_EQ(static_cast<int>(keyValues(channel).size()), channel->keyCount);
    }
    freeMotionFile(&motion);
  }
  EXPECT_GT(accepted, 0);  // some edits only change numbers
}

}  // namespace
}  // namespace pellmora

/*
 * Checks the envelope block reader and writer against real files: exact output text, round trips,
 * accepted and rejected input, motion file channels, write failures, locale and random edits.
 * Envelopes to be written are built on the stack from linked keys and compared as raw file text or
 * read back. Envelopes from the reader are heap objects, so a KeyGuard holds each one until its
 * scope ends. Tests assert that the envelope is not null before keysOf or a field access follows
 * its pointer.
 */
#include "pellmora/envelope/envelope_text.h"
#include "pellmora/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pellmora/text/c_number.h"

namespace pellmora {
namespace {

using text::parseCInt;

// Writes and reads files in the test's temporary directory.
class EnvelopeTextTest : public ::testing::Test {
 protected:
  testing::ScratchDir scratch;
  std::string path(const char* name) {
    return scratch.path(name);
  }
  // Binary mode keeps "\r\n" and other bytes as given. The stream is a temporary, so it is flushed
  // and closed at the end of its statement, before the caller opens the path for reading.
  std::string write(const char* name, const std::string& content) {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  // Reads the raw bytes, so line ends are compared exactly. A file that cannot be opened gives an
  // empty string.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Reads `content` as a block file; null when rejected.
  Envelope* read(const std::string& content) {
    // Each call overwrites the same case.env. That is fine because the reader closes the file
    // before it returns and the envelope does not refer to it. The caller owns the result.
    return readEnvelopeText(write("case.env", content).c_str());
  }
};

// Releases an envelope made by the reader, also when a failed ASSERT leaves the test early. Do not
// copy a guard, since both copies would release the same envelope, and do not give it an envelope
// built on the stack.
struct KeyGuard {
  Envelope* env;
  ~KeyGuard() {
    freeEnvelope(env);
  }
};

// Follows the next links and ignores keyCount, so the size can be checked against the count. The
// pointers are borrowed and end with the envelope; `env` must not be null.
std::vector<const EnvelopeKey*> keysOf(const Envelope* env) {
  std::vector<const EnvelopeKey*> keys;
  for (const EnvelopeKey* k = env->keys; k; k = k->next) keys.push_back(k);
  return keys;
}

TEST_F(EnvelopeTextTest, WritesTheDocumentedBlock) {
  EnvelopeKey k1{};
  EnvelopeKey k0{};
  k0.next = &k1;
  k1.prev = &k0;
  k1.value = 1.5f;
  k1.time = 2.0f;
  k1.shape = SHAPE_BEZ2;
  k1.param[0] = 0.25f;
  k1.param[1] = -1.0f;
  k1.param[3] = 0.5f;
  // The initializer order is first key, key count, behaviour before, behaviour after. param[2] of
  // k1 was left at zero, which is the 0 between -1 and 0.5 in the expected key line.
  Envelope env{&k0, 2, BEHAVIOR_CONSTANT, BEHAVIOR_CONSTANT};
  const std::string p = path("example.env");
  ASSERT_EQ(writeEnvelopeText(p.c_str(), &env), 1);
  EXPECT_EQ(slurp(p),
            "{ Envelope\n"
            "  2\n"
            "  Key 0 0 0 0 0 0 0 0 0\n"
            "  Key 1.5 2 5 0.25 -1 0 0.5 0 0\n"
            "  Behaviors 1 1\n"
            "}\n");

  // Unequal behaviours 2 and 3 would reveal a swap. Writing to the same path also shows that
  // nothing of the longer block stays behind.
  Envelope empty{nullptr, 0, 2, 3};
  ASSERT_EQ(writeEnvelopeText(p.c_str(), &empty), 1);
  EXPECT_EQ(slurp(p), "{ Envelope\n  0\n  Behaviors 2 3\n}\n");
  KeyGuard back{readEnvelopeText(p.c_str())};
  ASSERT_NE(back.env, nullptr);
  EXPECT_EQ(back.env->keys, nullptr);
  EXPECT_EQ(back.env->keyCount, 0);
  EXPECT_EQ(back.env->preBehavior, 2);
  EXPECT_EQ(back.env->postBehavior, 3);

  // A count above the list writes only the keys there are, and says so.
  Envelope overCounted{&k1, 7, 0, 0};
  // k1 is now the head of the list, so its link back to k0 must go. The writer counts min(list
  // length, keyCount), here min(1, 7) = 1.
  k1.prev = nullptr;
  ASSERT_EQ(writeEnvelopeText(p.c_str(), &overCounted), 1);
  EXPECT_EQ(slurp(p), "{ Envelope\n  1\n  Key 1.5 2 5 0.25 -1 0 0.5 0 0\n  Behaviors 0 0\n}\n");
}

TEST_F(EnvelopeTextTest, RoundTripsShapesZeroAndFive) {
  EnvelopeKey keys[3] = {};
  // The first two have more digits than "%g" prints: 0.1234567 becomes 0.123457 and -98765.43
  // becomes -98765.4. The third is small enough to need an exponent.
  const float values[3] = {0.1234567f, -98765.43f, 3.0e-7f};
  for (int i = 0; i < 3; ++i) {
    keys[i].value = values[i];
    keys[i].time = 0.04f * static_cast<float>(i);
    keys[i].next = i < 2 ? &keys[i + 1] : nullptr;
    keys[i].prev = i > 0 ? &keys[i - 1] : nullptr;
  }
  keys[0].tension = 0.5f;
  keys[0].continuity = -0.25f;
  keys[0].bias = 1.0f / 3.0f;
  keys[0].param[0] = 7.0f;  // shape 0 keeps param[0] and param[1] too
  keys[0].param[1] = -8.0f;
  keys[1].shape = SHAPE_BEZ2;
  keys[2].shape = SHAPE_BEZ2;
  // Gives about -0.7, -0.2, 0.3 and 0.8: four different nonzero values, so a parameter stored in
  // the wrong place is noticed.
  for (int j = 0; j < 4; ++j) keys[2].param[j] = 0.5f * static_cast<float>(j) - 0.7f;
  Envelope env{keys, 3, BEHAVIOR_OSCILLATE, BEHAVIOR_LINEAR};

  const std::string p = path("round.env");
  ASSERT_EQ(writeEnvelopeText(p.c_str(), &env), 1);
  KeyGuard back{readEnvelopeText(p.c_str())};
  ASSERT_NE(back.env, nullptr);
  EXPECT_EQ(back.env->keyCount, 3);
  EXPECT_EQ(back.env->preBehavior, BEHAVIOR_OSCILLATE);
  EXPECT_EQ(back.env->postBehavior, BEHAVIOR_LINEAR);
  const auto got = keysOf(back.env);
  ASSERT_EQ(got.size(), 3u);
  // Six significant digits survive: compare with the value printed and
  // read back through the C library.
  auto six = [](float f) {
    char b[32];
    (void)std::snprintf(b, sizeof b, "%g", static_cast<double>(f));
    // Goes through double and then narrows to float, the same two steps as the reader, so exact
    // equality can be expected.
    return static_cast<float>(std::strtod(b, nullptr));
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i]->value, six(keys[i].value));
    EXPECT_EQ(got[i]->time, six(keys[i].time));
    EXPECT_EQ(got[i]->shape, keys[i].shape);
    EXPECT_EQ(got[i]->tension, six(keys[i].tension));
    EXPECT_EQ(got[i]->continuity, six(keys[i].continuity));
    EXPECT_EQ(got[i]->bias, six(keys[i].bias));
    // A shape 0 line has no place for param[2] and param[3]. Both are zero in keys[0], so
    // comparing all four still works.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(got[i]->param[j], six(keys[i].param[j])) << i << j;
    EXPECT_EQ(got[i]->prev, i > 0 ? got[i - 1] : nullptr);
  }
}

TEST_F(EnvelopeTextTest, ShapesOneToFourComeBackShifted) {
  for (int32_t shape : {SHAPE_HERM, SHAPE_BEZI, SHAPE_LINE, SHAPE_STEP}) {
    EnvelopeKey k{};
    k.shape = shape;
    k.param[0] = 2.0f;
    k.param[1] = 3.0f;
    k.tension = 9.0f;  // not written for these shapes
    Envelope env{&k, 1, 0, 0};
    const std::string p = path("shifted.env");
    ASSERT_EQ(writeEnvelopeText(p.c_str(), &env), 1);
    // The writer puts 2 and 3 in the last two of the nine numbers, n[7] and n[8]. The reader takes
    // param[0] from n[6], which is 0, and param[1] from n[7], which is 2; the 3 in n[8] is not
    // stored.
    EXPECT_NE(slurp(p).find("  Key 0 0 " + std::to_string(shape) + " 0 0 0 0 2 3\n"),
              std::string::npos);
    KeyGuard back{readEnvelopeText(p.c_str())};
    ASSERT_NE(back.env, nullptr);
    EXPECT_EQ(back.env->keys->param[0], 0.0f);
    EXPECT_EQ(back.env->keys->param[1], 2.0f);
    EXPECT_EQ(back.env->keys->tension, 0.0f);
  }
}

TEST_F(EnvelopeTextTest, AcceptsAndRejects) {
  const std::string head = "{ Envelope\n  1\n";
  const std::string key = "  Key 1 2 0 0 0 0 0 0 0\n";
  const std::string tail = "  Behaviors 1 1\n}\n";
  // Some results follow from how lines are matched. "{Envelope" is a single token, so no second
  // word is left, while "{x" passes because only its first character is checked. With a count of 2
  // the reader meets Behaviors where it needs Key, and with 0 the reverse. In the split line the
  // ninth number lies beyond the 255 characters of one read, so only eight are found.
  struct Case {
    const char* what;
    std::string content;
    bool accepted;
  } cases[] = {
      {"plain", head + key + tail, true},
      {"no closing brace", head + key + "  Behaviors 1 1\n", true},
      {"behaviours line without line end", head + key + "  Behaviors 1 1", false},
      {"brace glued to keyword", "{Envelope\n  1\n" + key + tail, false},
      {"word after keyword", "{ Envelope extra\n  1\n" + key + tail, true},
      {"brace prefix token", "{x Envelope\n  1\n" + key + tail, true},
      {"lower-case keyword", "{ envelope\n  1\n" + key + tail, false},
      {"no opening keyword", "{\n  1\n" + key + tail, false},
      {"empty file", "", false},
      {"count line blank", "{ Envelope\n   \n" + key + tail, false},
      {"negative count", "{ Envelope\n  -1\n" + tail, false},
      {"count without digits gives no keys", "{ Envelope\n  x7\n" + tail, true},
      {"count too large", "{ Envelope\n  2\n" + key + tail, false},
      {"count too small", "{ Envelope\n  0\n" + key + tail, false},
      {"ten numbers", head + "  Key 1 2 0 0 0 0 0 0 0 11\n" + tail, true},
      {"eight numbers", head + "  Key 1 2 0 0 0 0 0 0\n" + tail, false},
      {"wrong key keyword", head + "  Keys 1 2 0 0 0 0 0 0 0\n" + tail, false},
      {"blank line between keys", "{ Envelope\n  2\n" + key + "\n" + key + tail, false},
      {"one behaviour", head + key + "  Behaviors 1\n}\n", false},
      {"behaviours keyword missing", head + key + "  1 1\n}\n", false},
      {"crlf line ends", "{ Envelope\r\n  1\r\n  Key 1 2 0 0 0 0 0 0 0\r\n  Behaviors 1 1\r\n}\r\n",
       true},
      {"tab separators", "{\tEnvelope\n\t1\n\tKey\t1\t2\t0\t0\t0\t0\t0\t0\t0\n\tBehaviors\t1\t1\n",
       true},
      {"key line split at 255 characters",
       head + "  Key 1 2 0 0 0 0 0 0 " + std::string(240, ' ') + "0\n" + tail, false},
  };
  for (const Case& c : cases) {
    KeyGuard got{read(c.content)};
    EXPECT_EQ(got.env != nullptr, c.accepted) << c.what;
  }
  // The directory "missing" was not created, so the open fails; a null path is refused before any
  // open.
  EXPECT_EQ(readEnvelopeText(path("missing/none.env").c_str()), nullptr);
  EXPECT_EQ(readEnvelopeText(nullptr), nullptr);
}

TEST_F(EnvelopeTextTest, ReadsNumbersByTheirPositions) {
  KeyGuard got{
      read("{ Envelope\n  3abc\n"
           "  Key 1.25 0.5 2.9 9 9 9 4 5 6\n"
           "  Key -1 1 -0.5 0.1 0.2 0.3 0.4 0.5 0.6\n"
           "  Key 7 2 5.7 1 2 3 4 5 6\n"
           "  Behaviors 4 +2\n")};
  ASSERT_NE(got.env, nullptr);
  const auto k = keysOf(got.env);
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(got.env->keyCount, 3);
  EXPECT_EQ(k[0]->shape, 2);  // truncated towards zero
  EXPECT_EQ(k[0]->tension, 0.0f);
  // For shapes other than 0 and 5 the parameters are the seventh and eighth numbers, 4 and 5. The
  // three 9s and the final 6 are not stored.
  EXPECT_EQ(k[0]->param[0], 4.0f);
  EXPECT_EQ(k[0]->param[1], 5.0f);
  EXPECT_EQ(k[1]->shape, 0);
  EXPECT_EQ(k[1]->tension, 0.1f);  // rounded from the double 0.1
  EXPECT_EQ(k[1]->continuity, 0.2f);
  EXPECT_EQ(k[1]->bias, 0.3f);
  EXPECT_EQ(k[1]->param[0], 0.4f);
  EXPECT_EQ(k[1]->param[1], 0.5f);
  EXPECT_EQ(k[2]->shape, SHAPE_BEZ2);
  const float bez[4] = {1, 2, 3, 4};
  // Shape 5 takes its parameters from the fourth to seventh numbers, right after the shape; the
  // trailing 5 and 6 are ignored.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(k[2]->param[j], bez[j]);
  EXPECT_EQ(got.env->preBehavior, 4);
  EXPECT_EQ(got.env->postBehavior, 2);

  // Non-numbers read as 0; shapes beyond int32 and NaN stay defined.
  KeyGuard odd{
      read("{ Envelope\n 2\n Key abc 1e400 1e30 0 0 0 0 0 0\n"
           " Key 1 2 nan 0 0 0 0 0 0\n Behaviors x y\n")};
  ASSERT_NE(odd.env, nullptr);
  EXPECT_EQ(odd.env->keys->value, 0.0f);
  // 1e400 is beyond the range of double and reads as infinity, which stays infinite as a float.
  EXPECT_TRUE(std::isinf(odd.env->keys->time));
  // 1e30 is clamped to the largest int32 value, while the NaN shape of the next key becomes 0.
  EXPECT_EQ(odd.env->keys->shape, 2147483647);
  EXPECT_EQ(odd.env->keys->next->shape, 0);
  EXPECT_EQ(odd.env->preBehavior, 0);
}

TEST_F(EnvelopeTextTest, LineOfExactlyTheBufferIsNotTheEnd) {
  // A behaviours line that fills the buffer without a line end is complete:
  // the read stopped on the buffer, not on the end of the file.
  std::string behaviours = "  Behaviors 1 1";
  // The text has 15 characters, so 240 blanks bring it to 255. The read loop then stops without
  // asking for another character and never sees the end of the file.
  behaviours += std::string(ENVELOPE_LINE_SIZE - 1 - behaviours.size(), ' ');
  KeyGuard full{read("{ Envelope\n  0\n" + behaviours)};
  EXPECT_NE(full.env, nullptr);
  // One blank less leaves 254 characters, so the 255th read meets the end of the file and the line
  // is refused.
  KeyGuard shorter{read("{ Envelope\n  0\n" + behaviours.substr(1))};
  EXPECT_EQ(shorter.env, nullptr);
}

// A motion file as the converter writes it (two frames): nine channel
// blocks, each after a "Channel N" line, the heading's count indented by
// three blanks.
#define MOTION_FIXTURE PELLMORA_SOURCE_DIR "/pellmora/envelope/testdata/two_frames.mot"

TEST_F(EnvelopeTextTest, ReadsTheChannelBlocksOfAMotionFile) {
  std::FILE* file = std::fopen(MOTION_FIXTURE, "r");
  ASSERT_NE(file, nullptr);
  char line[ENVELOPE_LINE_SIZE];
  for (const char* head : {"QXMO\n", "3\n", "\n", "NumChannel 9\n"}) {
    ASSERT_EQ(readEnvelopeLine(file, line), 1);
    EXPECT_STREQ(line, head);
  }
  const float heading[2] = {-0.0f, -0.523599f};
  for (int channel = 0; channel < 9; ++channel) {
    ASSERT_EQ(readEnvelopeLine(file, line), 1);
    char* cursor = line;
    EXPECT_STREQ(nextEnvelopeToken(&cursor), "Channel");
    // This second call continues from the cursor left by the first, so the two token checks must
    // stay in this order.
    EXPECT_EQ(parseCInt(nextEnvelopeToken(&cursor)), channel);
    KeyGuard got{readEnvelopeBlock(file)};
    ASSERT_NE(got.env, nullptr) << "channel " << channel;
    // readEnvelopeBlock stops after the behaviours line. The closing brace must be consumed here,
    // or the next round would find it in place of its Channel line.
    ASSERT_EQ(readEnvelopeLine(file, line), 1);
    EXPECT_STREQ(line, "}\n");

    EXPECT_EQ(got.env->preBehavior, BEHAVIOR_CONSTANT);
    EXPECT_EQ(got.env->postBehavior, BEHAVIOR_CONSTANT);
    const auto k = keysOf(got.env);
    // In this fixture channels 0 to 5 have a key for each of the two frames, and channels 6 to 8
    // have a single key of value 1.
    ASSERT_EQ(k.size(), channel < 6 ? 2u : 1u);
    EXPECT_EQ(got.env->keyCount, static_cast<int32_t>(k.size()));
    for (size_t i = 0; i < k.size(); ++i) {
      EXPECT_EQ(k[i]->time, i == 0 ? 0.0f : 0.04f);
      EXPECT_EQ(k[i]->shape, SHAPE_TCB);
      EXPECT_EQ(k[i]->tension, 0.0f);
      EXPECT_EQ(k[i]->continuity, 0.0f);
      EXPECT_EQ(k[i]->bias, 0.0f);
      if (channel == 3) {  // -0.000000 keeps its sign
        // Compares bits because -0.0f == 0.0f is true and would hide a lost sign.
        EXPECT_EQ(std::bit_cast<uint32_t>(k[i]->value), std::bit_cast<uint32_t>(heading[i]));
      }
      if (channel >= 6) {
        EXPECT_EQ(k[i]->value, 1.0f);
      }
    }
  }
  EXPECT_EQ(readEnvelopeLine(file, line), 0);  // nothing after the last block
  (void)std::fclose(file);                     // read only

  // The whole file is not an envelope block; the heading block copied alone is.
  EXPECT_EQ(readEnvelopeText(MOTION_FIXTURE), nullptr);
  const std::string all = slurp(MOTION_FIXTURE);
  // Starts after the heading line, since a block must open with a brace; the cut ends just before
  // the next channel's line.
  const size_t from = all.find("Channel 3\n") + std::strlen("Channel 3\n");
  const size_t to = all.find("Channel 4\n");
  KeyGuard alone{read(all.substr(from, to - from))};
  ASSERT_NE(alone.env, nullptr);
  EXPECT_EQ(alone.env->keyCount, 2);
  EXPECT_EQ(alone.env->keys->next->value, -0.523599f);
  EXPECT_EQ(alone.env->keys->next->time, 0.04f);
}

TEST_F(EnvelopeTextTest, ReportsWriteFailures) {
  Envelope env{nullptr, 0, 1, 1};
  EXPECT_EQ(writeEnvelopeText(path("missing/none.env").c_str(), &env), 0);
  // A null envelope is refused before the file is opened, so null.env is not created.
  EXPECT_EQ(writeEnvelopeText(path("null.env").c_str(), nullptr), 0);
  // Only probes for the device, which can be opened but fails writes as if the disk were full.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  (void)std::fclose(full);                             // nothing written
  // So short a block can stay in the stdio buffer, and the failure may then appear only at fclose.
  // This is why the writer's result also depends on closing.
  EXPECT_EQ(writeEnvelopeText("/dev/full", &env), 0);  // lost output is not success
}

TEST_F(EnvelopeTextTest, IgnoresTheProcessLocale) {
  const char* comma[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
  const char* set = nullptr;
  for (const char* name : comma) {
    // setlocale returns null and changes nothing when a locale is not installed, so the first one
    // available is used.
    if ((set = std::setlocale(LC_ALL, name)) != nullptr) break;
  }
  EnvelopeKey k{};
  k.value = 1.5f;
  k.time = 0.04f;
  Envelope env{&k, 1, 1, 1};
  const std::string p = path("locale.env");
  // Writing and reading both run under the chosen locale. Their results are checked only after the
  // reset, so a failed assertion or skip cannot leave that locale set for later tests.
  const int ok = writeEnvelopeText(p.c_str(), &env);
  KeyGuard back{readEnvelopeText(p.c_str())};
  (void)std::setlocale(LC_ALL, "C");  // "C" is always there
  if (!set) GTEST_SKIP() << "no other locale installed";
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(slurp(p), "{ Envelope\n  1\n  Key 1.5 0.04 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n");
  ASSERT_NE(back.env, nullptr);
  EXPECT_EQ(back.env->keys->value, 1.5f);
}

// Mutations of a valid block: the reader ends, stays in bounds, releases
// what it built on rejection and keeps keyCount equal to the list.
TEST_F(EnvelopeTextTest, SurvivesMutatedFiles) {
  const std::string seed =
      "{ Envelope\n  3\n  Key 1 0 0 0.5 0 0 0 0 0\n  Key 2.5e3 0.04 5 1 2 3 4 0 0\n"
      "  Key -1 0.08 1 0 0 0 0 2 3\n  Behaviors 1 4\n}\n";
  const char alphabet[] = "{}Ke yBhaviorsEnvelope0123456789.-+eEx\n\t\r";
  // A fixed seed makes mt19937 give the same sequence, so a failing round can be repeated.
  std::mt19937 random(20261222);
  for (int round = 0; round < 400; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits; ++i) {
      // Edits replace or insert but never delete, so the text is never empty and the modulo is
      // valid.
      const size_t at = random() % text.size();
      const char c = alphabet[random() % (sizeof alphabet - 1)];
      if (random() % 2) {
        text[at] = c;
      } else {
        text.insert(at, 1, c);
      }
    }
    KeyGuard got{read(text)};
    // Either outcome is allowed. The reader sets keyCount before it reads the keys, so an accepted
    // block must have gained exactly that many.
    if (got.env) {
      int32_t n = 0;
      for (const EnvelopeKey* k = got.env->keys; k; k = k->next) ++n;
      EXPECT_EQ(n, got.env->keyCount);
    }
  }
}

}  // namespace
}  // namespace pellmora

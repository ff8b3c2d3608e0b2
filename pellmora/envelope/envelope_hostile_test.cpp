// Envelope files built to hurt: counts and lengths that promise more than the
// file holds, words far longer than a line, bytes a text file should not hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "pellmora/envelope/envelope_binary.h"
#include "pellmora/envelope/envelope_text.h"
#include "pellmora/testing/scratch_dir.h"

namespace pellmora {
namespace {

// Feeds damaged or misleading envelope files to the text and binary readers and checks how many
// keys survive. A case's bytes go to a scratch file, the reader under test opens it by path, and
// keysOf turns the result into one number that the case tables compare. That number is the key
// count, or -1 when the reader returned null, so an envelope without keys (0) stays distinct from
// a rejection. Cases share one file name, so a file must be written and read before the next one
// replaces it.
class EnvelopeHostileTest : public ::testing::Test {
 protected:
  // Writes `bytes` to a file and returns its path.
  std::string file(const std::string& bytes) {
    std::string p = scratch.path("envelope");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a reader opens the path.
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // Whether the reader gives an envelope for `bytes`, and its key count.
  int32_t textKeys(const std::string& bytes) {
    // The path string lives until the full expression ends, which keeps c_str() valid during the
    // read.
    return keysOf(readEnvelopeText(file(bytes).c_str()));
  }
  int32_t binaryKeys(const std::string& bytes) {
    return keysOf(readEnvelopeBinary(file(bytes).c_str()));
  }
  static int32_t keysOf(Envelope* env) {
    if (!env) return -1;
    // The count is copied out first because the envelope is gone after the free.
    const int32_t n = env->keyCount;
    freeEnvelope(env);
    return n;
  }
  testing::ScratchDir scratch;
};

// Must equal what keysOf returns for a null envelope.
constexpr int32_t REJECTED = -1;
const std::string KEY = "  Key 1 2 0 0 0 0 0 0 0\n";
const std::string TAIL = "  Behaviors 1 1\n}\n";

TEST_F(EnvelopeHostileTest, TextFiles) {
  const std::string longWord(100000, '7');
  // The NUL is appended as a char, since a string built from a plain literal would end at it.
  std::string nulInKey = "{ Envelope\n  1\n  Key 1 2 0";
  nulInKey += '\0';
  nulInKey += " 0 0 0 0 0 0\n" + TAIL;
  std::string nulAfterNumbers = "{ Envelope\n  1\n  Key 1 2 0 0 0 0 0 0 0";
  nulAfterNumbers += '\0';
  nulAfterNumbers += " junk\n" + TAIL;
  std::string nulBeforeBlock(1, '\0');
  nulBeforeBlock += "{ Envelope\n  0\n" + TAIL;
  struct Case {
    const char* what;
    std::string content;
    int32_t keys;
  } cases[] = {
      {"10,000 keys announced, none given", "{ Envelope\n  10000\n" + TAIL, REJECTED},
      {"10,000 keys announced, one given", "{ Envelope\n  10000\n" + KEY + TAIL, REJECTED},
      {"count of 100,000 digits", "{ Envelope\n  " + longWord + "\n" + KEY + TAIL, REJECTED},
      {"100,000-character value",
       "{ Envelope\n  1\n  Key " + longWord + " 2 0 0 0 0 0 0 0\n" + TAIL, REJECTED},
      {"100,000-character line after the block", "{ Envelope\n  1\n" + KEY + TAIL + longWord, 1},
      {"NUL inside a key line's numbers", nulInKey, REJECTED},
      {"NUL after a key line's nine numbers", nulAfterNumbers, 1},
      {"NUL before the opening line", nulBeforeBlock, REJECTED},
      {"only # lines", "#\n# { Envelope\n#\n", REJECTED},
      {"CRLF line ends", "{ Envelope\r\n  1\r\n  Key 1 2 0 0 0 0 0 0 0\r\n  Behaviors 1 1\r\n}\r\n",
       1},
      // Lines end at a line feed only: a CR-only file is one line.
      {"lone CR line ends", "{ Envelope\r  1\r  Key 1 2 0 0 0 0 0 0 0\r  Behaviors 1 1\r}\r",
       REJECTED},
      {"empty file", "", REJECTED},
  };
  for (const Case& c : cases) EXPECT_EQ(textKeys(c.content), c.keys) << c.what;
}

// Big-endian pieces of a binary envelope.
std::string u2(unsigned v) {
  // High byte first: 0xFFFE becomes FF FE.
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
// The declared length is independent of the body, so a case can promise more than it holds; no pad
// byte is added for odd lengths.
std::string sub(const char* tag, unsigned length, const std::string& body) {
  return tag + u2(length) + body;
}
std::string chunk(unsigned area, const std::string& body) {
  return "ENVL" + u2(area) + u2(0) + body;
}
// The explicit size is needed because the literal starts with a NUL.
const std::string KEY_BODY("\x00\x00\x00\x00\x3F\x80\x00\x00", 8);  // time 0, value 1

TEST_F(EnvelopeHostileTest, BinaryLengthsPastTheEnd) {
  // Takes 14 bytes: 4 of tag, 2 of length, 8 of body. With an area of 15 the reader stands at 14
  // after this key, so it wants another head and fails.
  const std::string oneKey = sub("KEY ", 8, KEY_BODY);
  struct Case {
    const char* what;
    std::string content;
    int32_t keys;
  } cases[] = {
      {"exact", chunk(14, oneKey), 1},
      {"area of 65535 bytes, 14 given", chunk(0xFFFF, oneKey), REJECTED},
      {"area one byte past the end", chunk(15, oneKey), REJECTED},
      // Only skipped bytes are missing here: the key read whole is kept.
      {"KEY of 65534 bytes, 8 given", chunk(14, sub("KEY ", 0xFFFE, KEY_BODY)), 1},
      {"KEY body cut short", chunk(14, sub("KEY ", 8, KEY_BODY.substr(0, 5))), REJECTED},
      {"SPAN of 65535 bytes, 4 given", chunk(24, oneKey + sub("SPAN", 0xFFFF, "LINE")), REJECTED},
      {"SPAN parameters cut short",
       chunk(30, oneKey + sub("SPAN", 16, "HERM" + std::string(6, '\0'))), REJECTED},
      {"unknown subchunk past the end", chunk(20, oneKey + sub("XXXX", 300, "ab")), 1},
      {"odd length without its pad byte at the end", chunk(23, oneKey + sub("XXXX", 3, "abc")), 1},
      {"PRE cut after its tag", chunk(20, oneKey + "PRE "), REJECTED},
      {"header cut short", std::string("ENVL\x00", 5), REJECTED},
      {"area 0, first subchunk cut short", chunk(0, oneKey.substr(0, 10)), REJECTED},
  };
  for (const Case& c : cases) EXPECT_EQ(binaryKeys(c.content), c.keys) << c.what;
}

}  // namespace
}  // namespace pellmora

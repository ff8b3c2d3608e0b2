#include "pellmora/envelope/envelope_binary.h"
#include "pellmora/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pellmora/envelope/envelope_text.h"

namespace pellmora {
namespace {

using Bytes = std::vector<unsigned char>;

// Big-endian building blocks of a binary envelope file.
void tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i]));
}
void u2(Bytes& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v >> 8));
  b.push_back(static_cast<unsigned char>(v));
}
void f4(Bytes& b, float f) {
  const uint32_t v = std::bit_cast<uint32_t>(f);
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
}
void sub(Bytes& b, const char* t, uint32_t length, const Bytes& body) {
  tag(b, t);
  u2(b, length);
  b.insert(b.end(), body.begin(), body.end());
}
Bytes key(float time, float value) {
  Bytes b;
  f4(b, time);
  f4(b, value);
  return b;
}
Bytes span(const char* curve, const std::vector<float>& params, size_t extra = 0) {
  Bytes b;
  tag(b, curve);
  for (float p : params) f4(b, p);
  b.insert(b.end(), extra, 0xEE);
  return b;
}
// A whole file: the chunk header with the area length of `subchunks` (or
// `area` when given) and the subchunks.
Bytes chunk(const Bytes& subchunks, int area = -1) {
  Bytes b;
  tag(b, "ENVL");
  u2(b, area < 0 ? static_cast<uint32_t>(subchunks.size()) : static_cast<uint32_t>(area));
  u2(b, 0xBEEF);
  b.insert(b.end(), subchunks.begin(), subchunks.end());
  return b;
}

struct EnvGuard {
  Envelope* env;
  ~EnvGuard() {
    freeEnvelope(env);
  }
};

class EnvelopeBinaryTest : public ::testing::Test {
 protected:
  testing::ScratchDir scratch;
  Envelope* read(const Bytes& bytes) {
    const std::string p = scratch.path("envelope.bin");
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return readEnvelopeBinary(p.c_str());
  }
};

TEST_F(EnvelopeBinaryTest, ReadsTheFortyByteExample) {
  const Bytes file = {0x45, 0x4E, 0x56, 0x4C, 0x00, 0x20, 0x00, 0x00, 0x4B, 0x45,
                      0x59, 0x20, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80,
                      0x00, 0x00, 0x53, 0x50, 0x41, 0x4E, 0x00, 0x04, 0x4C, 0x49,
                      0x4E, 0x45, 0x50, 0x4F, 0x53, 0x54, 0x00, 0x02, 0x00, 0x01};
  ASSERT_EQ(file.size(), 40u);
  EnvGuard got{read(file)};
  ASSERT_NE(got.env, nullptr);
  ASSERT_NE(got.env->keys, nullptr);
  EXPECT_EQ(got.env->keyCount, 1);
  EXPECT_EQ(got.env->keys->next, nullptr);
  EXPECT_EQ(got.env->keys->time, 0.0f);
  EXPECT_EQ(got.env->keys->value, 1.0f);
  EXPECT_EQ(got.env->keys->shape, SHAPE_LINE);
  EXPECT_EQ(got.env->preBehavior, BEHAVIOR_ZERO);
  EXPECT_EQ(got.env->postBehavior, BEHAVIOR_CONSTANT);

  // Every shorter prefix ends before the declared area: rejected, and (under
  // the leak checker) nothing left allocated.
  for (size_t n = 0; n < file.size(); ++n) {
    EnvGuard cut{read(Bytes(file.begin(), file.begin() + static_cast<long>(n)))};
    EXPECT_EQ(cut.env, nullptr) << n << " bytes";
  }
}

TEST_F(EnvelopeBinaryTest, SpansSetShapesAndParameters) {
  Bytes s;
  sub(s, "KEY ", 12, key(1.5f, -2.0f));  // 4 extra bytes skipped
  s.insert(s.end(), 4, 0xAA);
  sub(s, "SPAN", 12, span("HERM", {3, 4}));
  sub(s, "SPAN", 22, span("BEZ2", {5, 6, 7, 8}, 2));  // four read, two skipped
  sub(s, "SPAN", 8, span("HERM", {9}));               // sets param[0] only
  sub(s, "SPAN", 20, span("WHAT", {1, 1, 1, 1}));     // unknown curve: no change
  sub(s, "ZZZZ", 3, {1, 2, 3, 0});                    // odd length: pad skipped too
  sub(s, "KEY ", 8, key(2.0f, 3.0f));
  sub(s, "SPAN", 20, span("TCB ", {0.5f, -0.5f, 0.25f, 99}));
  sub(s, "KEY ", 8, key(1.0f, 0.0f));           // file order is kept, not sorted
  sub(s, "SPAN", 5, span("STEP", {}, 2));       // padded to 6: two bytes skipped
  sub(s, "PRE ", 4, {0x00, 0x07, 0xFF, 0xFF});  // codes above 5 stay as read
  EnvGuard got{read(chunk(s))};
  ASSERT_NE(got.env, nullptr);
  EXPECT_EQ(got.env->keyCount, 3);
  EXPECT_EQ(got.env->preBehavior, 7);
  EXPECT_EQ(got.env->postBehavior, 0);
  const EnvelopeKey* a = got.env->keys;
  ASSERT_NE(a, nullptr);
  const EnvelopeKey* b = a->next;
  ASSERT_NE(b, nullptr);
  const EnvelopeKey* c = b->next;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->next, nullptr);
  EXPECT_EQ(b->prev, a);
  EXPECT_EQ(c->prev, b);

  EXPECT_EQ(a->time, 1.5f);
  EXPECT_EQ(a->value, -2.0f);
  EXPECT_EQ(a->shape, SHAPE_HERM);
  const float aParams[4] = {9, 6, 7, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a->param[i], aParams[i]) << i;

  EXPECT_EQ(b->shape, SHAPE_TCB);
  EXPECT_EQ(b->tension, 0.5f);
  EXPECT_EQ(b->continuity, -0.5f);
  EXPECT_EQ(b->bias, 0.25f);
  EXPECT_EQ(b->param[0], 0.0f);  // the fourth TCB number is ignored

  EXPECT_EQ(c->time, 1.0f);
  EXPECT_EQ(c->shape, SHAPE_STEP);
}

TEST_F(EnvelopeBinaryTest, AreaLengthAndFirstSubchunk) {
  Bytes s;
  sub(s, "KEY ", 8, key(0, 4));
  sub(s, "KEY ", 8, key(1, 5));
  // Area 0: the first subchunk is still read, and reading stops after it.
  EnvGuard first{read(chunk(s, 0))};
  ASSERT_NE(first.env, nullptr);
  EXPECT_EQ(first.env->keyCount, 1);
  // A "KEY " of length 7 is padded to 8 and reads its pad byte as the eighth.
  Bytes odd;
  tag(odd, "KEY ");
  u2(odd, 7);
  f4(odd, 0.0f);
  f4(odd, 1.0f);
  EnvGuard seven{read(chunk(odd))};
  ASSERT_NE(seven.env, nullptr);
  EXPECT_EQ(seven.env->keys->value, 1.0f);
  // A "POST" of length 1 is padded to 2, the minimum.
  Bytes post;
  sub(post, "POST", 1, {0x00, 0x03});
  EnvGuard padded{read(chunk(post))};
  ASSERT_NE(padded.env, nullptr);
  EXPECT_EQ(padded.env->postBehavior, 3);
  // Bytes after the area are never looked at.
  Bytes tail = chunk(s);
  tail.insert(tail.end(), {'j', 'u', 'n', 'k'});
  EnvGuard trailing{read(tail)};
  ASSERT_NE(trailing.env, nullptr);
  EXPECT_EQ(trailing.env->keyCount, 2);
}

// A file may end inside bytes that are only skipped, once the declared area
// ends with them; it may not end inside anything that is read.
TEST_F(EnvelopeBinaryTest, FileEndingInSkippedBytes) {
  Bytes oneKey;
  sub(oneKey, "KEY ", 12, key(0.5f, 2.0f));  // declares 12 bytes, 8 given
  const Bytes shortKey = chunk(oneKey, 14);
  ASSERT_EQ(shortKey.size(), 22u);

  Bytes s;
  sub(s, "KEY ", 8, key(0.5f, 2.0f));
  sub(s, "SPAN", 4, span("LINE", {}));
  sub(s, "ZZZZ", 1, {0x61});  // its pad byte is missing
  const Bytes noPad = chunk(s);
  ASSERT_EQ(noPad.size(), 39u);

  for (const Bytes& file : {shortKey, noPad}) {
    EnvGuard got{read(file)};
    ASSERT_NE(got.env, nullptr) << file.size() << " bytes";
    EXPECT_EQ(got.env->keyCount, 1);
    ASSERT_NE(got.env->keys, nullptr);
    EXPECT_EQ(got.env->keys->time, 0.5f);
    EXPECT_EQ(got.env->keys->value, 2.0f);
  }

  // An unknown subchunk skipped far past the end: an envelope without keys.
  Bytes unknown;
  sub(unknown, "ZZZZ", 40, {1, 2});
  EnvGuard none{read(chunk(unknown, 46))};
  ASSERT_NE(none.env, nullptr);
  EXPECT_EQ(none.env->keyCount, 0);

  // Bytes that are read must be there, whatever the area says.
  Bytes postPadRead;  // a "POST" of length 1 reads its pad byte as the code's second
  sub(postPadRead, "POST", 1, {0x00});
  Bytes spanParams;  // "SPAN" parameters are read before the rest is skipped
  sub(spanParams, "KEY ", 8, key(0, 1));
  sub(spanParams, "SPAN", 12, span("HERM", {3}));
  Bytes areaGoesOn = oneKey;  // the skip ends, the area does not: a head is needed
  struct Case {
    const char* what;
    Bytes file;
  } cut[] = {
      {"POST pad byte missing", chunk(postPadRead, 8)},
      {"SPAN parameter missing", chunk(spanParams, 32)},
      {"next head missing", chunk(areaGoesOn, 19)},
  };
  for (const Case& c : cut) {
    EnvGuard got{read(c.file)};
    EXPECT_EQ(got.env, nullptr) << c.what;
  }
}

TEST_F(EnvelopeBinaryTest, Rejections) {
  auto one = [](const char* t, uint32_t length, const Bytes& body) {
    Bytes b;
    sub(b, t, length, body);
    return b;
  };
  Bytes keyThenShortSpan = one("KEY ", 8, key(0, 0));
  sub(keyThenShortSpan, "SPAN", 2, {0, 0});
  Bytes keyThenShortTcb = one("KEY ", 8, key(0, 0));
  sub(keyThenShortTcb, "SPAN", 12, span("TCB ", {1, 2}));
  Bytes notEnvl = chunk(one("KEY ", 8, key(0, 0)));
  notEnvl[3] = 'X';
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"tag not ENVL", notEnvl},
      {"KEY shorter than 8", chunk(one("KEY ", 6, {0, 0, 0, 0, 0, 0}))},
      {"PRE shorter than 2", chunk(one("PRE ", 0, {}))},
      {"POST shorter than 2", chunk(one("POST", 0, {}))},
      {"SPAN before any KEY", chunk(one("SPAN", 4, span("LINE", {})))},
      {"SPAN shorter than 4", chunk(keyThenShortSpan)},
      {"TCB with two parameters", chunk(keyThenShortTcb)},
      {"area beyond the file", chunk(one("KEY ", 8, key(0, 0)), 30)},
      {"header only", chunk({})},
      {"empty file", {}},
  };
  for (const Case& c : cases) {
    EnvGuard got{read(c.file)};
    EXPECT_EQ(got.env, nullptr) << c.what;
  }
  EXPECT_EQ(readEnvelopeBinary("/nonexistent/dir/file.bin"), nullptr);
  EXPECT_EQ(readEnvelopeBinary(nullptr), nullptr);
}

// Mutations of a valid file: whatever they hold, the reader ends, stays in
// bounds and leaves nothing allocated (the sanitizer build checks the last
// two).
TEST_F(EnvelopeBinaryTest, SurvivesMutatedFiles) {
  Bytes s;
  sub(s, "KEY ", 8, key(0, 1));
  sub(s, "SPAN", 20, span("TCB ", {0.5f, 0.5f, 0.5f, 0.5f}));
  sub(s, "KEY ", 8, key(1, 2));
  sub(s, "SPAN", 12, span("HERM", {1, 2}));
  sub(s, "PRE ", 2, {0, 2});
  sub(s, "POST", 2, {0, 3});
  const Bytes seed = chunk(s);
  std::mt19937 random(20261222);
  for (int round = 0; round < 400; ++round) {
    Bytes file = seed;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      file[random() % file.size()] = static_cast<unsigned char>(random());
    }
    if (random() % 4 == 0) file.resize(random() % file.size());
    EnvGuard got{read(file)};
    if (got.env) {
      int32_t n = 0;
      for (const EnvelopeKey* k = got.env->keys; k; k = k->next) ++n;
      EXPECT_EQ(n, got.env->keyCount);
    }
  }
}

}  // namespace
}  // namespace pellmora

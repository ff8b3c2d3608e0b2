/*
 * Checks the binary file functions by passing small byte lists through real files in a scratch
 * directory. The fixture writes the bytes, opens a handle on them and can read a file back raw, so
 * on-disk layout and decoded values are checked separately. Typed tests repeat the item checks for
 * each element type, and plain tests cover strings, seeking, attaching and byte reversal. A
 * handle's status serves both as the read offset and as the failed mark, so many expectations look
 * at it after a call. Each test closes its own handles, as the fixture has no teardown.
 */
#include "pellmora/binio/binary_file.h"
#include "pellmora/testing/same_bits.h"
#include "pellmora/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pellmora {
namespace {

using Bytes = std::vector<unsigned char>;

class BinaryFileTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so tests do not share this object.
  testing::ScratchDir scratch;
  std::string path(const char* name) {
    return scratch.path(name);
  }
  std::string put(const char* name, const Bytes& bytes) {
    std::string p = path(name);
    // The stream is a temporary, destroyed at the end of this statement. The bytes are therefore
    // flushed and the file closed before the caller opens the returned path.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  static Bytes slurp(const std::string& p) {
    // A file that cannot be opened yields an empty vector, so a missing file shows up as a content
    // mismatch.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Opens a handle reading `bytes` in the given order.
  BinaryFile reader(const Bytes& bytes, int32_t order) {
    BinaryFile h{};
    // Every call rewrites the same in.bin, so close one reader before asking for the next. EXPECT
    // is used because ASSERT needs a function returning void, and this one returns the handle.
    EXPECT_EQ(openBinaryFile(&h, put("in.bin", bytes).c_str(), "rb", 0, order), 1);
    return h;
  }
};

// The seven members, one row each: element type, reader, writer.
template <typename T, int32_t (*Read)(BinaryFile*, T*, int32_t),
          int (*Write)(BinaryFile*, const T*, int32_t)>
struct Member {
  using Type = T;
  static int32_t read(BinaryFile* h, T* b, int32_t n) {
    return Read(h, b, n);
  }
  static int write(BinaryFile* h, const T* d, int32_t n) {
    return Write(h, d, n);
  }
};
using Members =
    ::testing::Types<Member<int8_t, readInt8, writeInt8>, Member<int16_t, readInt16, writeInt16>,
                     Member<int32_t, readInt32, writeInt32>, Member<uint8_t, readUInt8, writeUInt8>,
                     Member<uint16_t, readUInt16, writeUInt16>,
                     Member<uint32_t, readUInt32, writeUInt32>,
                     Member<float, readFloat32, writeFloat32>>;

// The typed test bodies are templates derived from this class, so they must reach fixture members
// through `this->`.
template <typename M>
class BinaryItemTest : public BinaryFileTest {};
TYPED_TEST_SUITE(BinaryItemTest, Members);

// Items with distinct bytes: 0x01 0x02 ... in the machine's order.
template <typename T>
T patterned(unsigned char firstByte) {
  // Four bytes at most keep the patterns from 0x11 and 0x21 apart: 0x11 to 0x14 and 0x21 to 0x24.
  static_assert(sizeof(T) <= 4);
  unsigned char raw[sizeof(T)] = {};
  for (size_t i = 0; i < sizeof(T); ++i) raw[i] = static_cast<unsigned char>(firstByte + i);
  T v;
  // The value is built from its bytes, so the same pattern serves integers and float alike.
  std::memcpy(&v, raw, sizeof(T));
  return v;
}

TYPED_TEST(BinaryItemTest, BothByteOrdersRoundTrip) {
  using T = typename TypeParam::Type;
  // The expected bytes below treat memory order as little-endian order, so on another host the
  // comparison would mean nothing.
  ASSERT_EQ(hostIsLittleEndian(), 1);  // the machines this runs on
  const T items[2] = {patterned<T>(0x11), patterned<T>(0x21)};
  for (int32_t order : {BYTE_ORDER_LITTLE, BYTE_ORDER_BIG}) {
    const std::string p = this->path("items.bin");
    BinaryFile out{};
    ASSERT_EQ(openBinaryFile(&out, p.c_str(), "wb", 0, order), 1);
    EXPECT_EQ(TypeParam::write(&out, items, 2), 1);
    closeBinaryFile(&out);
    const T original = patterned<T>(0x11);
    // A big-endian write has to reverse bytes on this host, and that must not show in the caller's
    // array.
    EXPECT_TRUE(testing::sameBits(items[0], original));  // data unchanged

    // The file holds each item in the file's order: reversed for big-endian
    // (1-byte items never change).
    Bytes expected;
    for (unsigned char first : {0x11, 0x21}) {
      for (size_t i = 0; i < sizeof(T); ++i) {
        // For a 4-byte item starting at 0x11, big-endian takes offsets 3, 2, 1, 0 and expects 14
        // 13 12 11 in hex; little-endian expects 11 12 13 14.
        const size_t at = order == BYTE_ORDER_BIG ? sizeof(T) - 1 - i : i;
        expected.push_back(static_cast<unsigned char>(first + at));
      }
    }
    EXPECT_EQ(this->slurp(p), expected) << "order " << order;

    BinaryFile in{};
    ASSERT_EQ(openBinaryFile(&in, p.c_str(), "rb", 0, order), 1);
    T back[2] = {};
    EXPECT_EQ(TypeParam::read(&in, back, 2), 2);
    EXPECT_TRUE(testing::sameBits(back, items));
    // The offset counts bytes, not items: two 4-byte items leave 8, two 1-byte items leave 2.
    EXPECT_EQ(in.status, static_cast<int32_t>(2 * sizeof(T)));
    closeBinaryFile(&in);
  }
}

TYPED_TEST(BinaryItemTest, FailedHandleDoesNothing) {
  using T = typename TypeParam::Type;
  BinaryFile h = this->reader(Bytes(8, 0xAB), BYTE_ORDER_BIG);
  // The mark is set by hand while the stream is open and holds enough bytes for two items of the
  // widest type, so the read's 0 comes from the mark and not from a lack of data.
  h.status = BINARY_FILE_FAILED;
  T buffer[2] = {patterned<T>(1), patterned<T>(1)};
  EXPECT_EQ(TypeParam::read(&h, buffer, 2), 0);
  const T original = patterned<T>(1);
  EXPECT_TRUE(testing::sameBits(buffer[0], original));
  EXPECT_EQ(TypeParam::write(&h, buffer, 2), 0);
  closeBinaryFile(&h);
  BinaryFile never{};  // not opened: no stream to touch
  EXPECT_EQ(TypeParam::read(&never, buffer, 1), 0);
  EXPECT_EQ(TypeParam::write(&never, buffer, 1), 0);
}

TEST_F(BinaryFileTest, BigEndianExamples) {
  BinaryFile h = reader({0x01, 0x02}, BYTE_ORDER_BIG);
  uint16_t v = 0;
  EXPECT_EQ(readUInt16(&h, &v, 1), 1);
  // The first byte is the high one: 1 * 256 + 2 = 258.
  EXPECT_EQ(v, 258);
  closeBinaryFile(&h);

  const std::string p = path("out.bin");
  ASSERT_EQ(openBinaryFile(&h, p.c_str(), "wb", 0, BYTE_ORDER_BIG), 1);
  const uint32_t value = 258;
  EXPECT_EQ(writeUInt32(&h, &value, 1), 1);
  closeBinaryFile(&h);
  EXPECT_EQ(value, 258u);
  EXPECT_EQ(slurp(p), (Bytes{0x00, 0x00, 0x01, 0x02}));

  // Any order code other than the machine's reverses.
  h = reader({0x01, 0x02}, 7);
  EXPECT_EQ(sameByteOrder(&h), 0);
  EXPECT_EQ(readUInt16(&h, &v, 1), 1);
  EXPECT_EQ(v, 258);
  closeBinaryFile(&h);
}

TEST_F(BinaryFileTest, ShortReadKeepsTheHandle) {
  BinaryFile h = reader({1, 0, 0, 0, 2, 0, 0, 0, 3, 0}, BYTE_ORDER_LITTLE);
  int32_t items[3] = {-1, -1, -1};
  // Ten bytes hold two whole 4-byte items and two bytes over. The result and the offset count
  // whole items, so the status becomes 8, not 10.
  EXPECT_EQ(readInt32(&h, items, 3), 2);
  EXPECT_EQ(h.status, 8);
  EXPECT_EQ(binaryFileOk(&h), 1);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[1], 2);
  EXPECT_EQ(readInt32(&h, items, 1), 0);  // at the end: nothing, still usable
  EXPECT_EQ(binaryFileOk(&h), 1);
  // A zero or negative count reads nothing and is not an error.
  EXPECT_EQ(readInt32(&h, items, 0), 0);
  EXPECT_EQ(readInt32(&h, items, -3), 0);
  closeBinaryFile(&h);
  EXPECT_EQ(h.file, nullptr);
  EXPECT_EQ(closeBinaryFile(&h), 1);  // closing twice is harmless
}

TEST_F(BinaryFileTest, ShortWriteFailsTheHandle) {
  // Unlike a short read, a short write marks the handle as failed. The mark stays, so each part
  // below starts with a new handle.
  BinaryFile h = reader({0, 0}, BYTE_ORDER_BIG);  // a read-only stream takes no bytes
  const uint16_t v = 5;
  EXPECT_EQ(writeUInt16(&h, &v, 1), 0);
  EXPECT_EQ(h.status, BINARY_FILE_FAILED);
  closeBinaryFile(&h);

  // Little-endian matches the host, so this covers a write without reversal; the big-endian handle
  // above needed one.
  h = reader({0, 0}, BYTE_ORDER_LITTLE);
  EXPECT_EQ(writeUInt16(&h, &v, 0), 1);  // zero items is not short
  EXPECT_EQ(writeUInt16(&h, &v, 1), 0);
  EXPECT_EQ(binaryFileOk(&h), 0);
  closeBinaryFile(&h);

  h = reader({0, 0}, BYTE_ORDER_LITTLE);
  EXPECT_EQ(writeString(&h, "a"), 0);
  EXPECT_EQ(binaryFileOk(&h), 0);
  closeBinaryFile(&h);
}

TEST_F(BinaryFileTest, ReadString) {
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t capacity;
    // The result counts the text, its NUL and the pad to an even length, and the capacity must
    // hold all of it. "AB" needs 2 + 1 + 1 = 4 bytes, so capacity 3 fails although text and NUL
    // would fit.
    int32_t result;
    bool ok;
    int32_t status;
  } cases[] = {
      {"two characters, pad", {0x41, 0x42, 0x00, 0x00}, 8, 4, true, 4},
      {"three characters", {0x41, 0x42, 0x43, 0x00}, 8, 4, true, 4},
      {"empty", {0x00, 0x00}, 8, 0, true, 2},
      {"does not fit", {0x41, 0x42, 0x00, 0x00}, 3, 0, false, BINARY_FILE_FAILED},
      {"exact fit", {0x41, 0x00}, 2, 2, true, 2},
      {"no NUL", {0x41, 0x42}, 8, 0, false, BINARY_FILE_FAILED},
      {"end of file", {}, 8, 0, false, BINARY_FILE_FAILED},
      {"pad byte missing", {0x41, 0x42, 0x00}, 8, 0, false, BINARY_FILE_FAILED},
  };
  for (const Case& c : cases) {
    BinaryFile h = reader(c.bytes, BYTE_ORDER_BIG);
    char buffer[8];
    // A fill byte found in none of the cases makes an untouched buffer recognisable.
    std::memset(buffer, 0x7F, sizeof buffer);
    EXPECT_EQ(readString(&h, buffer, c.capacity), c.result) << c.what;
    EXPECT_EQ(binaryFileOk(&h), c.ok ? 1 : 0) << c.what;
    EXPECT_EQ(h.status, c.status) << c.what;
    if (c.result > 0) {
      EXPECT_EQ(std::memcmp(buffer, c.bytes.data(), static_cast<size_t>(c.result)), 0) << c.what;
    }
    // An empty string also returns 0, so callers need binaryFileOk to tell it from a failure.
    // Nothing is stored, not even a terminator.
    if (c.result == 0 && c.ok) {
      EXPECT_EQ(buffer[0], 0x7F) << c.what;  // buffer untouched
    }
    closeBinaryFile(&h);
  }
}

TEST_F(BinaryFileTest, WriteStringPadsToEvenLength) {
  const std::string p = path("strings.bin");
  BinaryFile h{};
  ASSERT_EQ(openBinaryFile(&h, p.c_str(), "wb", 0, BYTE_ORDER_BIG), 1);
  EXPECT_EQ(writeString(&h, "AB"), 4);   // 3 bytes and a pad
  EXPECT_EQ(writeString(&h, "ABC"), 4);  // already even
  EXPECT_EQ(writeString(&h, ""), 2);
  EXPECT_EQ(h.status, 0);  // writes leave the read offset
  closeBinaryFile(&h);
  // Ten bytes in all: 4 for "AB", 4 for "ABC", and a NUL with its pad for the empty string.
  EXPECT_EQ(slurp(p), (Bytes{'A', 'B', 0, 0, 'A', 'B', 'C', 0, 0, 0}));

  ASSERT_EQ(openBinaryFile(&h, p.c_str(), "rb", 0, BYTE_ORDER_BIG), 1);
  char buffer[8];
  EXPECT_EQ(readString(&h, buffer, 8), 4);
  EXPECT_STREQ(buffer, "AB");
  EXPECT_EQ(readString(&h, buffer, 8), 4);
  EXPECT_STREQ(buffer, "ABC");
  // The empty string returns 0 yet its two bytes are consumed, which brings the offset to 4 + 4 +
  // 2 = 10.
  EXPECT_EQ(readString(&h, buffer, 8), 0);
  EXPECT_EQ(binaryFileOk(&h), 1);
  EXPECT_EQ(h.status, 10);
  closeBinaryFile(&h);
}

TEST_F(BinaryFileTest, OpenAttachSeekAndFailure) {
  BinaryFile h{};
  // The open fails because the directory does not exist, yet the handle still records the kind it
  // was given.
  EXPECT_EQ(openBinaryFile(&h, path("missing/none.bin").c_str(), "rb", 3, BYTE_ORDER_BIG), 0);
  EXPECT_EQ(h.status, BINARY_FILE_FAILED);
  EXPECT_EQ(h.file, nullptr);
  EXPECT_EQ(h.kind, 3);
  EXPECT_EQ(seekTo(&h, 0), 0);
  EXPECT_EQ(closeBinaryFile(&h), 1);

  const std::string p = put("attach.bin", Bytes(120, 0));
  std::FILE* stream = std::fopen(p.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fseek(stream, 100, SEEK_SET), 0);
  BinaryFile a{};
  // A refused attach must leave the stream open and with the caller, since the same stream is
  // attached successfully further down.
  EXPECT_EQ(attachBinaryFile(&a, stream, 1, BYTE_ORDER_BIG), 0);  // only kind 0
  EXPECT_EQ(a.file, nullptr);
  EXPECT_EQ(attachBinaryFile(&a, nullptr, 0, BYTE_ORDER_BIG), 0);
  EXPECT_EQ(attachBinaryFile(nullptr, stream, 0, BYTE_ORDER_BIG), 0);
  ASSERT_EQ(attachBinaryFile(&a, stream, 0, BYTE_ORDER_BIG), 1);
  // The offset starts at the stream's current position, not at zero.
  EXPECT_EQ(a.status, 100);
  EXPECT_EQ(a.hostOrder, BYTE_ORDER_LITTLE);
  EXPECT_EQ(seekTo(&a, 0), 1);
  EXPECT_EQ(a.status, 100);  // seeks leave the read offset
  EXPECT_EQ(seekBy(&a, 10), 1);
  // From position 10 this would land at -10. The refused seek does not fail the handle.
  EXPECT_EQ(seekBy(&a, -20), 0);  // before the start
  EXPECT_EQ(binaryFileOk(&a), 1);
  EXPECT_EQ(checkTransfer(&a, 0), 1);
  // A negative result sets the failed mark, after which seeks and string calls all return 0.
  EXPECT_EQ(checkTransfer(&a, -1), 0);
  EXPECT_EQ(a.status, BINARY_FILE_FAILED);
  EXPECT_EQ(seekTo(&a, 0), 0);
  char s[4];
  EXPECT_EQ(readString(&a, s, 4), 0);
  EXPECT_EQ(writeString(&a, "x"), 0);
  closeBinaryFile(&a);  // closes the attached stream
}

// The calls build on each other's output, so their order matters. Width 2 with count 2 changes
// just the first four bytes, and width 8 then reverses the whole array left by the width 4 call.
TEST(ReverseItemBytes, WidthsAndCounts) {
  unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  reverseItemBytes(data, 2, 2);
  EXPECT_EQ(std::memcmp(data, "\x02\x01\x04\x03\x05\x06\x07\x08", 8), 0);
  reverseItemBytes(data, 4, 2);
  EXPECT_EQ(std::memcmp(data, "\x03\x04\x01\x02\x08\x07\x06\x05", 8), 0);
  reverseItemBytes(data, 8, 1);
  EXPECT_EQ(std::memcmp(data, "\x05\x06\x07\x08\x02\x01\x04\x03", 8), 0);
  // One-byte items, counts of zero or less and a null pointer all leave the data as it was.
  reverseItemBytes(data, 1, 8);
  reverseItemBytes(data, 4, 0);
  reverseItemBytes(data, 4, -1);
  reverseItemBytes(nullptr, 4, 1);
  EXPECT_EQ(std::memcmp(data, "\x05\x06\x07\x08\x02\x01\x04\x03", 8), 0);
}

}  // namespace
}  // namespace pellmora

// Binary files built to hurt: strings without an end, strings far larger
// than the buffer, counts beyond the file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pellmora/binio/binary_file.h"
#include "pellmora/testing/scratch_dir.h"

namespace pellmora {
namespace {

class BinaryFileHostileTest : public ::testing::Test {
 protected:
  // Opens a file holding `bytes` for big-endian reading.
  void open(const std::string& bytes) {
    const std::string p = scratch.path("data.bin");
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(openBinaryFile(&handle, p.c_str(), "rb", 0, BYTE_ORDER_BIG), 1);
  }
  void TearDown() override {
    closeBinaryFile(&handle);
  }
  testing::ScratchDir scratch;
  BinaryFile handle{};
};

TEST_F(BinaryFileHostileTest, StringOfHundredThousandBytesWithoutNul) {
  open(std::string(100000, 'a'));
  std::vector<char> buffer(200000, 'x');
  EXPECT_EQ(readString(&handle, buffer.data(), static_cast<int32_t>(buffer.size())), 0);
  EXPECT_EQ(binaryFileOk(&handle), 0);
  EXPECT_EQ(buffer[0], 'x');  // nothing stored
}

TEST_F(BinaryFileHostileTest, StringLargerThanTheBuffer) {
  open(std::string(99999, 'a') + std::string(1, '\0') + "BC" + std::string(2, '\0'));
  std::vector<char> small(64, 'x');
  EXPECT_EQ(readString(&handle, small.data(), static_cast<int32_t>(small.size())), 0);
  EXPECT_EQ(binaryFileOk(&handle), 0);
  EXPECT_EQ(small[0], 'x');
  // With room enough it is read whole, and the next string follows.
  closeBinaryFile(&handle);
  open(std::string(99999, 'a') + std::string(1, '\0') + "BC" + std::string(2, '\0'));
  std::vector<char> big(100000);
  EXPECT_EQ(readString(&handle, big.data(), static_cast<int32_t>(big.size())), 100000);
  EXPECT_EQ(big[99999], '\0');
  char next[4];
  EXPECT_EQ(readString(&handle, next, 4), 4);
  EXPECT_EQ(std::string(next), "BC");
  EXPECT_EQ(handle.status, 100004);
}

TEST_F(BinaryFileHostileTest, CountsBeyondTheFile) {
  open(std::string("\x01\x02\x03", 3));
  std::vector<uint32_t> items(1000000, 7u);
  EXPECT_EQ(readUInt32(&handle, items.data(), static_cast<int32_t>(items.size())), 0);
  EXPECT_EQ(items[1], 7u);  // only the partly read item's bytes are touched
  EXPECT_EQ(binaryFileOk(&handle), 1);
  EXPECT_EQ(handle.status, 0);
  EXPECT_EQ(readUInt32(&handle, items.data(), -5), 0);
  EXPECT_EQ(binaryFileOk(&handle), 1);
}

// A file beyond 2 GiB (sparse): the read offset stops at the largest int32,
// which is never the failed mark.
TEST_F(BinaryFileHostileTest, OffsetBeyondTheInt32Range) {
  const std::string p = scratch.path("large.bin");
  std::FILE* file = std::fopen(p.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  const long beyond = (1L << 31) + 4;
  if (std::fseek(file, beyond + 8, SEEK_SET) != 0 || std::fputc(0, file) == EOF ||
      std::fseek(file, beyond, SEEK_SET) != 0) {
    (void)std::fclose(file);  // a scratch file, skipped anyway
    GTEST_SKIP() << "no file beyond 2 GiB here";
  }
  ASSERT_EQ(attachBinaryFile(&handle, file, 0, BYTE_ORDER_BIG), 1);
  EXPECT_EQ(handle.status, INT32_MAX);
  uint32_t item = 0;
  EXPECT_EQ(readUInt32(&handle, &item, 1), 1);
  EXPECT_EQ(handle.status, INT32_MAX);
  EXPECT_EQ(binaryFileOk(&handle), 1);
}

}  // namespace
}  // namespace pellmora

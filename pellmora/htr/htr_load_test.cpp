#include "pellmora/htr/htr_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/page_allocator.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

TEST(HtrLoadFile, ReadsWholeFileAndCutsAtNul) {
  testing::ScratchDir dir;
  WorkArea area;
  EXPECT_EQ(htrLoadFile(&area, dir.path("missing.htr").c_str()), 0);
  EXPECT_TRUE(area.text.empty());
  EXPECT_EQ(htrLoadFile(&area, testing::dirOf(dir).c_str()),
            1);  // a directory opens but reads nothing
  EXPECT_TRUE(area.text.empty());

  std::string big(300000, 'x');
  big += std::string("\0tail", 5);
  testing::writeFile(dir.path("a.htr"), big);
  ASSERT_EQ(htrLoadFile(&area, dir.path("a.htr").c_str()), 1);
  EXPECT_EQ(area.text.size(), 300000u);
  testing::writeFile(dir.path("empty.htr"), "");
  ASSERT_EQ(htrLoadFile(&area, dir.path("empty.htr").c_str()), 1);
  EXPECT_TRUE(area.text.empty());
  EXPECT_EQ(htrScan(&area), 0);
}

// Texts around and above the size that is mapped from the system instead of
// taken from the heap, from a file and from a pipe (which grows the text as
// it reads), arrive byte for byte, in a fresh area and in one that held a
// larger text before.
TEST(HtrLoadFile, LargeTextsArriveByteForByte) {
  testing::ScratchDir dir;
  WorkArea area;
  for (const std::size_t size :
       {3 * LARGE_BLOCK + 12345, LARGE_BLOCK - 1, LARGE_BLOCK, std::size_t{100}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, ' ');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(1 + (i * 7919) % 251);
    testing::writeFile(dir.path("big.htr"), bytes);
    ASSERT_EQ(htrLoadFile(&area, dir.path("big.htr").c_str()), 1);
    EXPECT_TRUE(std::string(area.text.data(), area.text.size()) == bytes);

    const std::string fifo = dir.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { testing::writeFile(fifo, bytes); });
    const int loaded = htrLoadFile(&area, fifo.c_str());
    writer.join();
    ::unlink(fifo.c_str());
    ASSERT_EQ(loaded, 1);
    EXPECT_TRUE(std::string(area.text.data(), area.text.size()) == bytes);
  }
}

std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// Every load closes its file, and a failed open after a good load leaves no
// text of the earlier file behind.
TEST(HtrLoadFile, ClosesItsFileAndLeavesNoStaleText) {
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd";
  testing::ScratchDir dir;
  testing::writeFile(dir.path("a.htr"), "first [BasePosition] hips\n");
  WorkArea area;
  const std::size_t before = openDescriptors();
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(htrLoadFile(&area, dir.path("a.htr").c_str()), 1);
    EXPECT_FALSE(area.text.empty());
    EXPECT_EQ(htrLoadFile(&area, dir.path("missing.htr").c_str()), 0);
    EXPECT_TRUE(area.text.empty());
    EXPECT_EQ(htrLoadFile(&area, testing::dirOf(dir).c_str()), 1);
  }
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace pellmora

#include "pellmora/htr/htr_load.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "pellmora/htr/htr_chunks.h"
#include "pellmora/htr/htr_content_hash.h"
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

// Writes `bytes` into the FIFO `path`, then, when `endless`, 'x' until the reader goes.
void feedFifo(const std::string& path, const std::string& bytes, bool endless) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  const std::string more(4096, 'x');
  bool open = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  while (open && endless) open = ::write(fd, more.data(), more.size()) > 0;
  ::close(fd);
}

// A stream is read up to its first NUL and no further than the limit; a regular file
// of any size is read whole.
TEST(HtrLoadFile, StreamsStopAtTheirNulOrTheLimit) {
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);  // the endless writer outlives the read
  testing::ScratchDir dir;
  constexpr std::uint64_t LIMIT = 100000;
  const std::string exact(LIMIT, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t kept;  // the text's size; 0 with `past` for a stream that goes on
    bool endless;
    bool past;
    bool nul;
  } const cases[] = {
      {"endless", "HTR", 0, true, true, false},
      {"exactly the limit", exact, LIMIT, false, false, false},
      {"one byte more", exact + "b", 0, false, true, false},
      {"a NUL before the limit, endless after it", std::string("ab\0cd", 5), 2, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fifo = dir.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { feedFifo(fifo, c.bytes, c.endless); });
    WorkArea area;
    HtrLoadStatus status;
    const int loaded = htrLoadFile(&area, fifo.c_str(), &status, 1, LIMIT);
    // The reader has closed its end: a writer still writing now fails and stops.
    writer.join();
    ::unlink(fifo.c_str());
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(area.text.size(), c.kept);
    EXPECT_EQ(status.pastLimit, c.past);
    EXPECT_EQ(status.error, c.past ? EFBIG : 0);
    EXPECT_EQ(status.cutAtNul, c.nul);
  }
  if (std::filesystem::exists("/dev/zero")) {
    WorkArea area;
    HtrLoadStatus status;
    EXPECT_EQ(htrLoadFile(&area, "/dev/zero", &status, 1, LIMIT), 1);
    EXPECT_TRUE(area.text.empty());
    EXPECT_TRUE(status.cutAtNul);
    EXPECT_EQ(status.error, 0);
  }
  testing::writeFile(dir.path("big.htr"), exact + exact);
  WorkArea area;
  HtrLoadStatus status;
  EXPECT_EQ(htrLoadFile(&area, dir.path("big.htr").c_str(), &status, 1, LIMIT), 1);
  EXPECT_EQ(area.text.size(), 2 * LIMIT);
  EXPECT_FALSE(status.pastLimit);
  (void)std::signal(SIGPIPE, oldPipe);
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

namespace pellmora {
namespace {

// Reading a file in pieces on several threads keeps what reading it from the
// start keeps: the whole file, or the text up to its first NUL, wherever the
// NUL falls among the pieces.
TEST(HtrLoadFile, PiecesOnThreadsKeepWhatOneReadKeeps) {
  testing::ScratchDir dir;
  const std::string path = dir.path("pieces.htr");
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::to_string(i * 7919 % 10007) + (i % 9 ? " " : "\n");
  struct Case {
    std::size_t size;
    std::size_t nulAt;  // npos: none
  };
  const std::size_t none = std::string::npos;
  for (const Case c : {Case{text.size(), none}, Case{4096, none}, Case{4097, none},
                       Case{text.size(), 0}, Case{text.size(), 1023}, Case{text.size(), 1024},
                       Case{text.size(), 20000}, Case{text.size(), text.size() - 1}}) {
    std::string bytes = text.substr(0, c.size);
    if (c.nulAt != none) bytes[c.nulAt] = '\0';
    testing::writeFile(path, bytes);
    WorkArea one;
    HtrLoadStatus oneStatus;
    ASSERT_EQ(htrLoadFile(&one, path.c_str(), &oneStatus, 1), 1);
    for (const std::size_t piece : {std::size_t{1024}, std::size_t{1000}, std::size_t{7}}) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes, NUL at " + std::to_string(c.nulAt) +
                   ", pieces of " + std::to_string(piece));
      WorkArea pieces;
      HtrLoadStatus status;
      ASSERT_EQ(htrLoadInPieces(&pieces, path.c_str(), &status, 4, piece), 1);
      EXPECT_EQ(std::string(pieces.text.begin(), pieces.text.end()),
                std::string(one.text.begin(), one.text.end()));
      EXPECT_EQ(status.cutAtNul, oneStatus.cutAtNul);
      EXPECT_EQ(status.error, oneStatus.error);
    }
  }
}

// The content hash is the same on any number of threads, and one byte changed anywhere
// (the first piece, either side of a piece's edge, the short last piece) or one more
// byte changes it.
TEST(HtrHashOpenFile, TheSameOnAnyThreadsAndEveryByteCounts) {
  constexpr std::size_t PIECE = std::size_t{1} << 20;
  testing::ScratchDir dir;
  const std::string path = dir.path("hashed.htr");
  const auto hashOf = [&](const std::string& bytes, int threads) {
    testing::writeFile(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::uint64_t hash = 0;
    EXPECT_TRUE(htrHashOpenFile(fd, &hash, threads));
    ::close(fd);
    return hash;
  };
  for (const std::size_t size : {std::size_t{0}, std::size_t{7}, PIECE, 3 * PIECE + 37}) {
    SCOPED_TRACE(size);
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('0' + (i * 7919) % 43);
    const std::uint64_t one = hashOf(text, 1);
    for (const int threads : {2, 3, 8}) EXPECT_EQ(hashOf(text, threads), one) << threads;
    for (const std::size_t at : {std::size_t{0}, PIECE - 1, PIECE, size - 1}) {
      if (at >= size) continue;
      std::string changed = text;
      changed[at] = static_cast<char>(changed[at] ^ 1);
      EXPECT_NE(hashOf(changed, 4), one) << at;
    }
    EXPECT_NE(hashOf(text + "x", 4), one);
  }
}

}  // namespace
}  // namespace pellmora

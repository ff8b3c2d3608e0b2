// Out of memory on a worker thread: the exception reaches the thread that
// called writeMotionFiles once every thread is joined, so the run can answer
// with its failure code, instead of ending the process.
//
// The global allocation functions are replaced for this test program: when
// armed, large allocations on any thread but the arming one fail, and the
// arming thread's own large allocations wait until one has failed, so the
// failure surely happens on a worker whatever the scheduling.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_chunks.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/testing/test_files.h"

namespace {

constexpr std::size_t LARGE = std::size_t{256} * 1024;
std::atomic<bool> armed{false};
std::atomic<int> workerFailures{0};
std::thread::id armingThread;

void* allocate(std::size_t size) {
  if (armed.load() && size >= LARGE) {
    if (std::this_thread::get_id() != armingThread) {
      ++workerFailures;
      return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (workerFailures.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t /*size*/) noexcept {
  std::free(p);
}

namespace pellmora {
namespace {

TEST(WorkerMemoryTest, OutOfMemoryOnAWorkerIsThrownOnTheCaller) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread";
  testing::ScratchDir out;
  std::string text = "x [Header] NumFrames 20000 [BasePosition]\n";
  for (int s = 0; s < 8; ++s) text += "S" + std::to_string(s) + " 0 0 0 0 0 0 1\n";
  for (int s = 0; s < 8; ++s) text += "[S" + std::to_string(s) + "] 1 1 2 3 4 5 6 1\n";
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  ASSERT_EQ(htrScan(area.get()), 8);
  const std::string prefix = testing::prefixOf(out);
  const char* before = std::getenv("PELLMORA_THREADS");
  const std::string saved = before ? before : "";
  ::setenv("PELLMORA_THREADS", "4", 1);
  armingThread = std::this_thread::get_id();
  workerFailures = 0;
  armed = true;
  bool thrown = false;
  try {
    writeMotionFiles(area.get(), 8, prefix.c_str());
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  armed = false;
  if (before) {
    ::setenv("PELLMORA_THREADS", saved.c_str(), 1);
  } else {
    ::unsetenv("PELLMORA_THREADS");
  }
  EXPECT_GT(workerFailures.load(), 0);
  EXPECT_TRUE(thrown);
  // Whatever was written is complete; nothing else is there.
  for (const std::string& name : testing::listDir(testing::dirOf(out))) {
    EXPECT_EQ(name.substr(name.size() - 4), ".mot") << name;
  }
}

// The scan in chunks: a reader thread that runs out of memory stops the
// others and the applier, and the exception reaches the caller; no thread
// waits for a chunk that will never be read.
TEST(WorkerMemoryTest, OutOfMemoryInTheScansReaderIsThrownOnTheCaller) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread";
  std::string text = "x [Header] NumFrames 30000 [BasePosition]\nS 0 0 0 0 0 0 1\n[S]\n";
  for (int f = 1; f <= 30000; ++f) text += std::to_string(f) + " 1.5 2.5 3.5 4.5 5.5 6.5 1\n";
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  armingThread = std::this_thread::get_id();
  workerFailures = 0;
  armed = true;
  bool thrown = false;
  try {
    // Chunks of 160 KiB: each reader's line records take more than LARGE.
    (void)htrScanInChunks(area.get(), nullptr, 4, std::size_t{160} * 1024);
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  armed = false;
  EXPECT_GT(workerFailures.load(), 0);
  EXPECT_TRUE(thrown);
  // The area stays usable: the next scan reads it whole.
  EXPECT_EQ(htrScan(area.get(), 4), 1);
  EXPECT_EQ(area->segments[0].rows.size(), 30000u);
}

}  // namespace
}  // namespace pellmora

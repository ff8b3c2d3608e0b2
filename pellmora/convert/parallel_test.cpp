/*
 * Checks how a thread count is chosen and how runParallel hands out numbered jobs. The count tests
 * compare parsed text with a fallback, then bound the default. The runParallel tests count calls
 * through state captured by the job, and read it once runParallel has returned or thrown.
 */
#include "pellmora/convert/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pellmora {
namespace {

TEST(ThreadCountTest, TextOfTheEnvironmentVariable) {
  struct Case {
    const char* text;
    int expected;
  };
  // The expected 5 is the fallback passed below, so it marks rejected text. Only plain digits from
  // 1 to 64 count: "007" gives 7, while a sign, a space, a trailing letter or an overflowing
  // number gives 5.
  const Case cases[] = {
      {nullptr, 5}, {"", 5},   {"1", 1},   {"8", 8},   {"64", 64},
      {"65", 5},    {"0", 5},  {"-2", 5},  {"+2", 5},  {" 2", 5},
      {"2 ", 5},    {"3x", 5}, {"007", 7}, {"1e1", 5}, {"99999999999999999999", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(unset)");
    EXPECT_EQ(threadCountFromText(c.text, 5), c.expected);
  }
}

TEST(ThreadCountTest, DefaultIsTheHardwareCappedAtEight) {
  const unsigned hardware = std::thread::hardware_concurrency();
  const int count = conversionThreadCount();
  // Zero can't be a parsed count, so as the fallback it tells a usable setting from an unset or
  // rejected one.
  if (threadCountFromText(std::getenv("PELLMORA_THREADS"), 0) != 0) {
    GTEST_SKIP() << "PELLMORA_THREADS is set in this environment";
  }
  EXPECT_GE(count, 1);
  EXPECT_LE(count, DEFAULT_MAX_THREADS);
  // hardware_concurrency may return 0 when the number is unknown; then only the range above is
  // checked.
  if (hardware >= 1 && hardware <= 8) {
    EXPECT_EQ(count, static_cast<int>(hardware));
  }
}

TEST(RunParallelTest, EveryJobRunsOnceWhateverTheThreadCount) {
  for (const int threads : {1, 2, 3, 8, 40}) {
    for (const int count : {0, 1, 7, 100}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " jobs");
      // One counter per index shows a skipped job as 0 and a repeated one as 2, which a single
      // total could hide.
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      std::atomic<int> badWorker{0};
      runParallel(count, threads, [&](int worker, int index) {
        if (worker < 0 || worker >= threads) ++badWorker;
        ++runs[static_cast<std::size_t>(index)];
      });
      EXPECT_EQ(badWorker.load(), 0);
      for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
    }
  }
}

TEST(RunParallelTest, OneThreadRunsInOrderOnTheCallingThread) {
  std::vector<int> order;
  const std::thread::id caller = std::this_thread::get_id();
  // Neither this flag nor the vector is locked, which is sound only while every job stays on the
  // calling thread.
  bool elsewhere = false;
  runParallel(50, 1, [&](int worker, int index) {
    elsewhere = elsewhere || worker != 0 || std::this_thread::get_id() != caller;
    order.push_back(index);
  });
  EXPECT_FALSE(elsewhere);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// A job that throws, on any thread: the exception reaches the caller only
// after every thread has finished its job, and the jobs after it are dropped.
TEST(RunParallelTest, ThrownExceptionIsRethrownAfterEveryThreadIsJoined) {
  for (const int threads : {1, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    bool caught = false;
    try {
      runParallel(1000, threads, [&](int /*worker*/, int index) {
        ++running;
        ++started;
        std::this_thread::yield();
        // Lowered before the throw, so the throwing job balances too and a nonzero value after the
        // catch means a job is still running.
        --running;
        if (index == 3) throw std::bad_alloc();
      });
    } catch (const std::bad_alloc&) {
      caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(running.load(), 0);
    // Serial order stops right after the job that threw; with more threads
    // a few others may have started before the stop.
    if (threads == 1) {
      // Jobs 0, 1, 2 and 3 start, and job 3 throws.
      EXPECT_EQ(started.load(), 4);
    }
  }
}

}  // namespace
}  // namespace pellmora

#include "host/process_pool.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/capture_outcome_fixture.h"

namespace pellmora {
namespace {

using testing::expectSame;
using testing::fullOutcome;

// The parent's side of --jobs: outcomes in input order, whatever order the children end
// in, reports larger than a pipe holds, and a child that dies.
TEST(ChildProcesses, DeliverInInputOrderAndSayWhenOneDies) {
  std::vector<CaptureInput> inputs;
  inputs.reserve(7);
  for (int i = 0; i < 7; ++i) inputs.push_back({"c" + std::to_string(i) + ".htr", ""});
  const auto process = [](const CaptureInput& input) {
    if (input.path == "c3.htr") std::abort();
    // The first ones take longest, so later ones end first.
    if (input.path == "c0.htr") ::usleep(200000);
    return fullOutcome(input.path, input.path == "c1.htr" ? 5000 : 2);  // c1: about 400 kB
  };
  std::vector<CaptureOutcome> delivered;
  runInChildProcesses(inputs, 3, true, process,
                      [&](const CaptureOutcome& o) { delivered.push_back(o); });
  ASSERT_EQ(delivered.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(delivered[i].path, inputs[i].path);
    if (i == 3) continue;
    expectSame(delivered[i], process(inputs[i]));
  }
  EXPECT_EQ(delivered[1].report.segments.size(), 5000u);
  EXPECT_FALSE(delivered[3].read);
  EXPECT_TRUE(delivered[3].converting);
  EXPECT_NE(delivered[3].error.find("signal 6"), std::string::npos) << delivered[3].error;
  EXPECT_TRUE(outcomeFailed(delivered[3]));
}

// A poll that fails, as a lasting failure would: its first 1000 calls fail
// with ENOMEM, the rest are the system's (so a loop that retries ends).
int failingPoll(pollfd* fds, nfds_t count, int timeout) {
  static int calls = 0;
  if (calls++ < 1000) {
    errno = ENOMEM;
    return -1;
  }
  return ::poll(fds, count, timeout);
}

// When waiting for the children fails, the parent stops them and every
// capture not done fails with the reason; no child is left behind.
TEST(ChildProcesses, AFailedPollStopsTheChildren) {
  std::vector<CaptureInput> inputs;
  inputs.reserve(4);
  for (int i = 0; i < 4; ++i) inputs.push_back({"c" + std::to_string(i) + ".htr", ""});
  const auto process = [](const CaptureInput& input) {
    ::usleep(300000);
    return fullOutcome(input.path, 1);
  };
  std::vector<CaptureOutcome> delivered;
  runInChildProcesses(
      inputs, 2, true, process, [&](const CaptureOutcome& o) { delivered.push_back(o); },
      failingPoll);
  ASSERT_EQ(delivered.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].path);
    EXPECT_EQ(delivered[i].path, inputs[i].path);
    EXPECT_FALSE(delivered[i].read);
    EXPECT_TRUE(delivered[i].converting);
    EXPECT_TRUE(outcomeFailed(delivered[i]));
    EXPECT_NE(delivered[i].error.find("poll failed: Cannot allocate memory"), std::string::npos)
        << delivered[i].error;
  }
  EXPECT_NE(delivered[0].error.find("stopped"), std::string::npos) << delivered[0].error;
  EXPECT_NE(delivered[3].error.find("not started"), std::string::npos) << delivered[3].error;
  // Every child was reaped.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace pellmora

#include "host/capture_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

// An outcome with every field set, and bytes that are not UTF-8 in its names.
CaptureOutcome fullOutcome(const std::string& path, int segments) {
  CaptureOutcome o;
  o.path = path;
  o.converting = true;
  o.read = true;
  o.report.hasNumFrames = true;
  o.report.numFrames = 12;
  o.report.hasDataFrameRate = true;
  o.report.dataFrameRate = 29.97;
  o.report.eulerRotationOrder = "ZYX";
  o.report.calibrationUnits = "mm";
  o.report.frameBase = 0;
  for (int i = 0; i < segments; ++i) {
    const std::string name = "Kn\xe9" + std::to_string(i);
    o.report.segments.push_back({name, name + ".mot", 12, 0, 11});
  }
  o.report.findings.push_back({"frame-gap", FindingLevel::WARNING, "frames 3 to 4", 40, 2});
  o.report.findings.push_back({"key-rate", FindingLevel::NOTE, "plays slower", 0, 0});
  o.directory = "out/";
  o.ran = true;
  o.result = 3;
  o.created = {"A.mot"};
  o.replaced = {"B.mot"};
  o.notWritten = {"C.mot"};
  return o;
}

void expectSame(const CaptureOutcome& a, const CaptureOutcome& b) {
  EXPECT_EQ(outcomeText(a, false), outcomeText(b, false));
  EXPECT_EQ(outcomeErrors(a), outcomeErrors(b));
  EXPECT_EQ(Json::to_cbor(outcomeJson(a)), Json::to_cbor(outcomeJson(b)));
  EXPECT_EQ(a.report.hasScaleFactor, b.report.hasScaleFactor);
  EXPECT_EQ(a.report.rotationUnits, b.report.rotationUnits);
}

TEST(CaptureOutcome, TravelsWholeAsJson) {
  const CaptureOutcome full = fullOutcome("take.htr", 3);
  const CaptureOutcome back = outcomeFromJson(Json::from_cbor(Json::to_cbor(outcomeJson(full))));
  expectSame(full, back);
  EXPECT_EQ(back.report.segments.at(2).name,
            "Kn\xe9"
            "2");
  EXPECT_EQ(back.report.findings.at(0).count, 2);
  EXPECT_EQ(back.notWritten, full.notWritten);

  CaptureOutcome unread;
  unread.path = "gone.htr";
  unread.converting = true;
  unread.error = "cannot read the capture: No such file or directory";
  expectSame(unread, outcomeFromJson(outcomeJson(unread)));
  EXPECT_FALSE(outcomeJson(unread).contains("conversion"));
}

TEST(CaptureOutcome, FailsWhenNothingUsefulCameOfIt) {
  CaptureOutcome o = fullOutcome("take.htr", 1);
  EXPECT_TRUE(outcomeFailed(o));  // result 3
  o.result = 0;
  EXPECT_FALSE(outcomeFailed(o));  // a warning alone does not fail a conversion
  o.created.clear();
  o.replaced.clear();
  EXPECT_TRUE(outcomeFailed(o));  // no motion file at all
  o.converting = false;
  EXPECT_TRUE(outcomeFailed(o));  // a check with a warning
  o.report.findings.erase(o.report.findings.begin());
  EXPECT_FALSE(outcomeFailed(o));  // notes alone never fail
}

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

TEST(MotionFileStates, OnlyTheNamedRegularFiles) {
  testing::ScratchDir dir;
  testing::writeFile(dir.path("b.mot"), "12");
  testing::writeFile(dir.path("a.mot"), "1");
  testing::writeFile(dir.path("other.mot"), "1");
  ::mkdir(dir.path("d.mot").c_str(), 0755);
  const auto states = hostMotionFileStates(testing::dirOf(dir).c_str(),
                                           {"b.mot", "a.mot", "d.mot", "x.mot", "a.mot"});
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].name, "a.mot");
  EXPECT_EQ(states[1].name, "b.mot");
  EXPECT_EQ(states[1].size, 2);
}

}  // namespace
}  // namespace pellmora

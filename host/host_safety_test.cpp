// pellmora-host against what goes wrong around a conversion: captures that are no plain
// file or change under it, batches whose captures would meet in one folder, a capture
// out of memory, the host killed with its children running, and words a terminal would
// take for commands.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/capture_run.h"
#include "host/host_run_fixture.h"
#include "host/host_services.h"
#include "host/report_text.h"
#include "pellmora/testing/output_targets.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using testing::HostRun;
using testing::runHost;
using testing::shellQuoted;

using nlohmann::json;

const std::string SAMPLE = std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr";
constexpr std::size_t SAMPLE_FILES = 21;

// A capture of segments A and B whose rows carry `value`, so captures differ in their
// files while sharing the file names.
std::string twoSegments(int value, const std::string& nameA = "A") {
  const std::string v = std::to_string(value);
  return "[Header]\nNumFrames 2\nDataFrameRate 25\n[SegmentNames&Hierarchy]\n" + nameA +
         " GLOBAL\nB " + nameA + "\n[BasePosition]\n" + nameA +
         " 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n[" + nameA + "]\n1 " + v + " 2 3 0 0 0 1\n2 " + v +
         " 2 3 0 0 0 1\n[B]\n1 4 5 " + v + " 0 0 0 1\n2 4 5 6 0 0 0 1\n[EndOfFile]\n";
}

// `segments` × `frames`, a few megabytes that take the converter a while.
std::string largeCapture(int segments, int frames) {
  std::string text = "[Header]\nNumFrames " + std::to_string(frames) +
                     "\nDataFrameRate 30\n[SegmentNames&Hierarchy]\n";
  for (int s = 0; s < segments; ++s)
    text += "S" + std::to_string(s) + (s == 0 ? " GLOBAL\n" : " S0\n");
  text += "[BasePosition]\n";
  for (int s = 0; s < segments; ++s) text += "S" + std::to_string(s) + " 0 0 0 0 0 0 1\n";
  for (int s = 0; s < segments; ++s) {
    text += "[S" + std::to_string(s) + "]\n";
    for (int f = 1; f <= frames; ++f) {
      text += std::to_string(f) + " 1.5 2.25 " + std::to_string(f % 97) + " 10 20 " +
              std::to_string(f % 360) + " 1\n";
    }
  }
  return text + "[EndOfFile]\n";
}

class HostSafety : public ::testing::Test {
 protected:
  std::string capture(const std::string& name, const std::string& text) const {
    std::string path = inputs.path(name);
    testing::writeFile(path, text);
    return path;
  }
  std::string outDir() const {
    return testing::dirOf(out);
  }
  testing::ScratchDir out;
  testing::ScratchDir inputs;
  testing::ScratchDir scratch;
};

// A capture that is no plain file is read once: the check and the conversion agree, every
// motion file is written, and --no-clobber decides on those same bytes.
TEST_F(HostSafety, CapturesThatAreNoPlainFileAreReadOnce) {
  const std::string fifo = inputs.path("walk-fifo.htr");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* kind;
    std::string argument;
    std::string prefix;
    std::string suffix;
  } cases[] = {
      {"FIFO with one writer", shellQuoted(fifo),
       "cat " + shellQuoted(SAMPLE) + " >" + shellQuoted(fifo) + " &", ""},
      {"pipe on /dev/stdin", "/dev/stdin", "cat " + shellQuoted(SAMPLE) + " |", ""},
      {"pipe on -, standard input", "-", "cat " + shellQuoted(SAMPLE) + " |", ""},
      {"/proc/self/fd/0 from a file", "/proc/self/fd/0", "", "<" + shellQuoted(SAMPLE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove_all(outDir());
    std::filesystem::create_directory(outDir());
    const HostRun first = runHost(scratch, "--json -o " + shellQuoted(outDir()) + " " + c.argument,
                                  c.prefix, c.suffix);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const json capture = json::parse(first.out).at("captures").at(0);
    EXPECT_EQ(capture.at("segments").size(), SAMPLE_FILES);
    EXPECT_EQ(capture.at("conversion").at("created").size(), SAMPLE_FILES);
    EXPECT_TRUE(capture.at("conversion").at("notWritten").empty());
    EXPECT_EQ(testing::listDir(outDir()).size(), SAMPLE_FILES);

    const std::string before = testing::readFile(out.path("Hips.mot"));
    const HostRun again = runHost(
        scratch, "--no-clobber -o " + shellQuoted(outDir()) + " " + c.argument, c.prefix, c.suffix);
    EXPECT_EQ(again.status, 1) << again.out;
    EXPECT_NE(again.out.find("--no-clobber: it would replace"), std::string::npos) << again.out;
    EXPECT_EQ(testing::readFile(out.path("Hips.mot")), before);
  }
  // Nothing of the copies is left where the files go.
  for (const std::string& name : testing::listDir(outDir()))
    EXPECT_EQ(name.rfind(".pellmora", 0), std::string::npos) << name;
}

// A stream is copied up to its first NUL (where the reader stops) and no further than
// --max-capture: a stream of NULs and an endless one end; one that goes on past the limit
// fails naming it, with nothing written and no copy left behind.
TEST_F(HostSafety, StreamsAreCopiedUpToTheirNulOrTheLimit) {
  const std::string sample = shellQuoted(SAMPLE);
  const std::string size = std::to_string(std::filesystem::file_size(SAMPLE));
  const std::string sizeLess1 = std::to_string(std::filesystem::file_size(SAMPLE) - 1);
  const struct {
    const char* what;
    std::string arguments;
    std::string prefix;
    int status;
    std::size_t files;  // motion files written
    const char* says;   // in the capture's error, or "" when it was read
  } cases[] = {
      {"NULs from a pipe", "/dev/stdin", "head -c 3000000 /dev/zero |", 1, 0, ""},
      {"/dev/zero itself", "/dev/zero", "", 1, 0, ""},
      {"an endless stream", "--max-capture=1M /dev/stdin", "yes |", 1, 0,
       "cannot read the capture: the stream goes on past --max-capture (1048576 bytes); nothing "
       "read beyond it"},
      {"a capture, a NUL, then no end", "--max-capture=1M /dev/stdin",
       "{ cat " + sample + "; head -c 1 /dev/zero; yes; } |", 1, SAMPLE_FILES, ""},
      {"a capture just within the limit", "--max-capture=" + size + " /dev/stdin",
       "cat " + sample + " |", 0, SAMPLE_FILES, ""},
      {"a capture one byte past the limit", "--max-capture=" + sizeLess1 + " /dev/stdin",
       "cat " + sample + " |", 1, 0, "past --max-capture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(outDir());
    std::filesystem::create_directory(outDir());
    const HostRun run =
        runHost(scratch, "--json -o " + shellQuoted(outDir()) + " " + c.arguments, c.prefix);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    const json capture = json::parse(run.out).at("captures").at(0);
    if (*c.says != 0) {
      EXPECT_NE(capture.at("error").get<std::string>().find(c.says), std::string::npos)
          << capture.dump();
    }
    EXPECT_EQ(testing::listDir(outDir()).size(), c.files);
  }
  EXPECT_EQ(runHost(scratch, "--max-capture=lots /dev/null").status, 2);
}

// The module reads the file the check read: after a rename over the path the files still
// come from the checked capture; a write into the file fails the capture; either way the
// report lists the files written.
TEST_F(HostSafety, CaptureChangedBetweenCheckAndConversion) {
  LoadedModule module;
  std::string error;
  ASSERT_EQ(hostLoadModule(PELLMORA_MODULE_PATH, &module, &error), 1) << error;
  const ServerEntry* server = hostFindServer(module.descriptor, "StagerGeneric", "Pellmora");
  ASSERT_NE(server, nullptr);

  const std::string path = capture("take.htr", twoSegments(1));
  const std::string other = capture("other.htr", twoSegments(2, "C"));
  CaptureRunSettings settings;
  settings.outDir = outDir();

  settings.afterCheck = [&](const std::string&) {
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  };
  // The files come from the bytes the check read; the capture's file lost its name, which
  // changes its change time: the run says so.
  CaptureOutcome renamed = checkAndConvert({path, ""}, settings, server);
  EXPECT_TRUE(renamed.changed);
  EXPECT_EQ(renamed.created, (std::vector<std::string>{"A.mot", "B.mot"}));
  EXPECT_EQ(testing::listDir(outDir()), (std::vector<std::string>{"A.mot", "B.mot"}));

  std::filesystem::remove_all(outDir());
  std::filesystem::create_directory(outDir());
  testing::writeFile(path, twoSegments(3));
  settings.afterCheck = [&](const std::string& readPath) {
    std::ofstream(readPath, std::ios::app) << "[C]\n1 0 0 0 0 0 0 1\n";
  };
  const CaptureOutcome rewritten = checkAndConvert({path, ""}, settings, server);
  EXPECT_TRUE(rewritten.changed);
  EXPECT_TRUE(outcomeFailed(rewritten));
  std::vector<std::string> listed = rewritten.created;
  listed.insert(listed.end(), rewritten.replaced.begin(), rewritten.replaced.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, testing::listDir(outDir()));
  EXPECT_NE(outcomeText(rewritten, false).find("the capture changed during the conversion"),
            std::string::npos);
  EXPECT_NE(outcomeErrors(rewritten).find(path +
                                          ": changed during the conversion; written "
                                          "from it: " +
                                          testing::prefixOf(out) + "A.mot"),
            std::string::npos)
      << outcomeErrors(rewritten);
  hostUnloadModule(&module);
}

// A change the timestamps do not show is still seen, by the bytes: a writer through a
// shared mapping whose page is already dirty rewrites a value between the check and the
// conversion without a page fault, so no time changes (on any file system); a same-size
// rewrite on a file system of one-second times is the same case for the host.
TEST_F(HostSafety, ChangesTheTimestampsMissAreSeenByContent) {
  LoadedModule module;
  std::string error;
  ASSERT_EQ(hostLoadModule(PELLMORA_MODULE_PATH, &module, &error), 1) << error;
  const ServerEntry* server = hostFindServer(module.descriptor, "StagerGeneric", "Pellmora");
  ASSERT_NE(server, nullptr);
  const std::string text = twoSegments(1);
  const std::string path = capture("mapped.htr", text);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* mapped = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<char*>(mapped);
  bytes[0] = '[';  // the write fault now: the page is dirty before the host looks
  const std::size_t digit = text.find("\n1 1 2 3") + 3;
  struct stat before {};
  CaptureRunSettings settings;
  settings.outDir = outDir();
  settings.afterCheck = [&](const std::string&) {
    ASSERT_EQ(::fstat(fd, &before), 0);
    bytes[digit] = '7';  // same size, no fault: no timestamp moves
  };
  const CaptureOutcome o = checkAndConvert({path, ""}, settings, server);
  struct stat after {};
  ASSERT_EQ(::fstat(fd, &after), 0);
  ::munmap(mapped, text.size());
  ::close(fd);
  hostUnloadModule(&module);
  EXPECT_EQ(testing::readFile(path), twoSegments(1).replace(digit, 1, "7"));
  if (before.st_mtim.tv_nsec != after.st_mtim.tv_nsec ||
      before.st_ctim.tv_sec != after.st_ctim.tv_sec)
    std::cerr << "note: the mapped write moved a timestamp here\n";
  EXPECT_TRUE(o.changed);
  EXPECT_TRUE(outcomeFailed(o));
  EXPECT_NE(outcomeErrors(o).find(path + ": changed during the conversion"), std::string::npos)
      << outcomeErrors(o);
}

// Captures that would share a --per-capture folder are refused before anything runs,
// naming them; nothing is created.
TEST_F(HostSafety, PerCaptureFolderCollisionsAreRefusedUpFront) {
  std::filesystem::create_directories(inputs.path("x"));
  std::filesystem::create_directories(inputs.path("y"));
  const struct {
    const char* name;
    std::vector<std::string> paths;
  } cases[] = {
      {"same name in two folders", {"x/take.htr", "y/take.htr"}},
      {"extensions of two cases", {"a.htr", "a.HTR"}},
      {"names of two cases", {"Walk.htr", "walk.htr"}},
      {"the same capture twice", {"x/take.htr", "x/take.htr"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string arguments = " " + shellQuoted(SAMPLE);
    std::vector<std::string> given;
    for (const std::string& p : c.paths) {
      given.push_back(capture(p, twoSegments(1)));
      arguments += " " + shellQuoted(given.back());
    }
    for (const char* jobs : {"", "-j 4 ", "--json "}) {
      const HostRun r = runHost(
          scratch, std::string(jobs) + "--per-capture -o " + shellQuoted(outDir()) + arguments);
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_NE(r.err.find("would share an output folder"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(given[0] + ", " + given[1]), std::string::npos) << r.err;
      EXPECT_TRUE(testing::listDir(outDir()).empty());
    }
  }
}

// Eight captures writing the same files into one folder: with -j 8 the files and the
// report are those of -j 1, each time.
TEST_F(HostSafety, JobsIntoOneFolderGiveTheSerialResult) {
  std::string arguments;
  for (int i = 0; i < 8; ++i)
    arguments += " " + shellQuoted(capture("c" + std::to_string(i) + ".htr", twoSegments(10 + i)));
  testing::ScratchDir serialOut;
  // Captures that write the same files, let to replace each other's.
  const HostRun serial = runHost(scratch, "--replace-across-captures -o " +
                                              shellQuoted(testing::dirOf(serialOut)) + arguments);
  ASSERT_EQ(serial.status, 0) << serial.err;
  EXPECT_NE(serial.out.find("0 created, 2 replaced"), std::string::npos);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(outDir());
    std::filesystem::create_directory(outDir());
    const HostRun parallel =
        runHost(scratch, "--replace-across-captures -j 8 -o " + shellQuoted(outDir()) + arguments);
    EXPECT_EQ(parallel.status, 0) << parallel.err;
    std::string expected = serial.out;
    for (std::size_t at = expected.find(testing::dirOf(serialOut)); at != std::string::npos;
         at = expected.find(testing::dirOf(serialOut), at))
      expected.replace(at, testing::dirOf(serialOut).size(), outDir());
    EXPECT_EQ(parallel.out, expected);
    for (const char* name : {"A.mot", "B.mot"}) {
      EXPECT_EQ(testing::readFile(out.path(name)), testing::readFile(serialOut.path(name)));
    }
  }
}

// One capture of three cannot be held under a memory limit: it fails alone, named, and
// the report (text and JSON) is whole for the others.
TEST_F(HostSafety, ACaptureOutOfMemoryFailsAlone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the memory limit allows";
#endif
  const std::string small1 = capture("a.htr", twoSegments(1));
  const std::string big = capture("big.htr", largeCapture(4, 400000));
  const std::string small2 = capture("c.htr", twoSegments(2, "C"));
  const std::string arguments =
      shellQuoted(small1) + " " + shellQuoted(big) + " " + shellQuoted(small2);
  for (const char* format : {"--json", ""}) {
    SCOPED_TRACE(format);
    // ulimit -v: in the shell's child only, in KiB.
    const HostRun r = runHost(scratch,
                              std::string(format) + " --replace-across-captures -o " +
                                  shellQuoted(outDir()) + " " + arguments,
                              "ulimit -v 180000; PELLMORA_THREADS=1 MALLOC_ARENA_MAX=1");
    if (r.status == 0) GTEST_SKIP() << "the memory limit did not stop the large capture";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(big + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(small1 + ":"), std::string::npos) << r.err;
    if (std::string(format) == "--json") {
      const json captures = json::parse(r.out).at("captures");
      ASSERT_EQ(captures.size(), 3u);
      EXPECT_FALSE(captures.at(0).at("failed").get<bool>());
      EXPECT_TRUE(captures.at(1).at("failed").get<bool>());
      EXPECT_FALSE(captures.at(2).at("failed").get<bool>());
    } else {
      EXPECT_NE(r.out.find(small2 + "\n  result 0"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(testing::fileExists(out.path("C.mot")));
  }
}

std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

// The host killed while its --jobs children convert: none of them goes on.
TEST_F(HostSafety, ChildrenEndWithTheHost) {
  if (!testing::fileExists("/proc/self/task")) GTEST_SKIP() << "no /proc to find the children";
  const std::string big = capture("big.htr", largeCapture(200, 3000));
  std::vector<std::string> argv = {PELLMORA_HOST_PATH,
                                   "--module",
                                   PELLMORA_MODULE_PATH,
                                   "--per-capture",
                                   "-j",
                                   "4",
                                   "-o",
                                   outDir()};
  for (int i = 0; i < 8; ++i) {
    const std::string link = inputs.path("take" + std::to_string(i) + ".htr");
    ASSERT_EQ(::link(big.c_str(), link.c_str()), 0);
    argv.push_back(link);
  }
  // Orphans come to this process, so that they can be counted and reaped.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t host = ::fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    (void)std::freopen("/dev/null", "w", stdout);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  std::vector<pid_t> children;
  for (int i = 0; i < 2000 && children.size() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    children = childrenOf(host);
  }
  ASSERT_FALSE(children.empty()) << "the host started no child";
  ASSERT_EQ(::kill(host, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(host, &status, 0), host);
  // Each child is reaped here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (const pid_t child : children) {
    pid_t reaped = 0;
    while ((reaped = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(reaped, child) << "child " << child << " outlived the host";
    // Killed at the host's death, or (waiting to write) seen the host gone and ended 1;
    // never a run that went on to its end (0, or SIGPIPE on the host's closed pipe).
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    const bool gaveUp = WIFEXITED(status) && WEXITSTATUS(status) == 1;
    EXPECT_TRUE(killed || gaveUp) << child << " status " << status;
  }
  (void)::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Words of the capture reach a terminal escaped; JSON carries them as they are.
TEST_F(HostSafety, TextReportsEscapeControlsAndBidirectionalMarks) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"Ev\x1b[2Jil", "Ev\\x1b[2Jil"}, {"Rev\xe2\x80\xaeight", "Rev\\u202eight"},
      {"Cs\xc2\x9bi", "Cs\\u009bi"},   {"Lone\x9b", "Lone\\x9b"},
      {"Bell\x07", "Bell\\x07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string path = capture("odd.htr", twoSegments(1, c.name));
    const HostRun text = runHost(scratch, "--check " + shellQuoted(path));
    EXPECT_NE(text.out.find("    " + c.shown + " -> " + c.shown + ".mot"), std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find(c.name), std::string::npos);
    for (char ch : text.out)
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << int(ch);
    const HostRun converted =
        runHost(scratch, "-o " + shellQuoted(outDir()) + " " + shellQuoted(path));
    EXPECT_NE(converted.out.find(c.shown + ".mot"), std::string::npos) << converted.out;
    EXPECT_EQ(converted.out.find(c.name), std::string::npos);
    const HostRun j = runHost(scratch, "--check --json " + shellQuoted(path));
    const json segments = json::parse(j.out).at("captures").at(0).at("segments");
    if (c.name != "Lone\x9b") {
      EXPECT_EQ(segments.at(0).at("name"), c.name);
    }
  }
}

// A motion file replaces only a regular file: a capture whose file name holds a link, a
// device, a FIFO or a directory is refused, naming it, and nothing is written for it.
TEST_F(HostSafety, MotionFilePathKinds) {
  const std::string path = capture("take.htr", twoSegments(1));
  const std::string target = out.path("A.mot");
  testing::expectOutputTargetTable(target, scratch.path("linked"), [&] {
    (void)std::remove(out.path("B.mot").c_str());
    const HostRun run = runHost(scratch, "-o " + shellQuoted(outDir()) + " " + shellQuoted(path));
    // Refused before anything is written: not even the other segment's file.
    if (run.status != 0) {
      EXPECT_FALSE(testing::fileExists(out.path("B.mot")));
    }
    return std::make_pair(run.status, run.err);
  });
}

// A run removes the temporaries that killed writers left in the folder it writes to, and
// keeps those of a writer still running (this test).
TEST_F(HostSafety, StaleTemporariesAreRemovedByTheNextRun) {
  if (!testing::fileExists("/proc/self/stat")) GTEST_SKIP() << "no /proc to tell live writers";
  const std::string stale = out.path(".pellmora.999999999.5.tmp");  // above any pid_max
  const std::string live = out.path(".pellmora." + std::to_string(::getpid()) + ".5.tmp");
  testing::writeFile(stale, "partial");
  testing::writeFile(live, "partial");
  const HostRun run = runHost(
      scratch, "-o " + shellQuoted(outDir()) + " " + shellQuoted(capture("t.htr", twoSegments(1))));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(testing::fileExists(stale));
  EXPECT_TRUE(testing::fileExists(live));
}

// The check says how much the conversion will write; a capture announcing far more than it
// holds is warned "large-output", and --max-output refuses it before anything is written.
TEST_F(HostSafety, OutputSizeIsEstimatedAndBounded) {
  // The estimate against the files a conversion writes.
  for (const std::string& path : {SAMPLE, capture("big.htr", largeCapture(3, 2000))}) {
    SCOPED_TRACE(path);
    std::filesystem::remove_all(outDir());
    std::filesystem::create_directory(outDir());
    const HostRun run =
        runHost(scratch, "--json -o " + shellQuoted(outDir()) + " " + shellQuoted(path));
    ASSERT_EQ(run.status, 0) << run.err;
    const json c = json::parse(run.out).at("captures").at(0);
    const auto estimate = c.at("outputBytes").get<long long>();
    long long written = 0;
    for (const std::string& name : testing::listDir(outDir()))
      written += static_cast<long long>(std::filesystem::file_size(out.path(name)));
    EXPECT_GT(estimate, written * 7 / 10);
    EXPECT_LT(estimate, written * 13 / 10);
    for (const json& f : c.at("findings")) EXPECT_NE(f.at("code"), "large-output");
  }
  // 10,000 sections of one row, each announcing 250,000 frames: about 500 GB from 250 kB.
  // Never converted here: every limit below is far under the estimate.
  std::string bomb = "[Header]\nNumFrames 250000\n[BasePosition]\n";
  for (int i = 0; i < 10000; ++i) bomb += "S" + std::to_string(i) + " 0 0 0 0 0 0 1\n";
  for (int i = 0; i < 10000; ++i) bomb += "[S" + std::to_string(i) + "]\n1 0 0 0 0 0 0 1\n";
  const std::string path = capture("bomb.htr", bomb);
  const HostRun check = runHost(scratch, "--check --json " + shellQuoted(path));
  EXPECT_EQ(check.status, 1);
  const json c = json::parse(check.out).at("captures").at(0);
  EXPECT_GT(c.at("outputBytes").get<long long>(), 100LL << 30);
  bool warned = false;
  for (const json& f : c.at("findings")) {
    if (f.at("code") != "large-output") continue;
    warned = true;
    const std::string message = f.at("message");
    EXPECT_TRUE(message.ends_with("or limit it with --max-output")) << message;
  }
  EXPECT_TRUE(warned) << check.out;
  for (const char* limit : {"1G", "500M", "1048576", "100GiB"}) {
    SCOPED_TRACE(limit);
    const HostRun refused = runHost(scratch, std::string("--max-output=") + limit + " -o " +
                                                 shellQuoted(outDir()) + " " + shellQuoted(path));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(path + ": not converted: --max-output"), std::string::npos)
        << refused.err;
  }
  EXPECT_EQ(runHost(scratch, "--max-output=12Q " + shellQuoted(path)).status, 2);
  // Under the limit a capture converts as before.
  const HostRun fits = runHost(scratch, "--max-output=10M -o " + shellQuoted(outDir()) + " " +
                                            shellQuoted(capture("t.htr", twoSegments(1))));
  EXPECT_EQ(fits.status, 0) << fits.err;
}

// A motion file name longer than the file system takes is warned by the check; refused by
// --strict under --per-capture, the run leaves no folder behind.
TEST_F(HostSafety, NamesTooLongAreWarnedAndLeaveNoFolder) {
  const std::string longName(300, 'L');
  const std::string path = capture("long.htr", twoSegments(1, longName));
  const HostRun check = runHost(scratch, "--check " + shellQuoted(path));
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("warning name-too-long"), std::string::npos) << check.out;
  const HostRun strict = runHost(
      scratch, "--strict --per-capture -o " + shellQuoted(outDir()) + " " + shellQuoted(path));
  EXPECT_EQ(strict.status, 1);
  EXPECT_TRUE(testing::listDir(outDir()).empty());
}

// A run that wrote nothing names the capture's warnings only when it succeeded: a failed
// run (a full disk, say) is no fault of theirs.
TEST(HostReport, AFailedRunDoesNotBlameTheWarnings) {
  CaptureOutcome o;
  o.path = "take.htr";
  o.converting = true;
  o.read = true;
  o.ran = true;
  o.report.findings.push_back({"frame-gap", FindingLevel::WARNING, "frames are missing"});
  for (const int result : {ACTIVATION_OK, ACTIVATION_FAILED}) {
    SCOPED_TRACE(result);
    o.result = result;
    const std::string errors = outcomeErrors(o);
    const bool blamed = errors.find("no motion file written (frame-gap)") != std::string::npos;
    EXPECT_EQ(blamed, result == ACTIVATION_OK) << errors;
    EXPECT_NE(errors.find("take.htr: no motion file written"), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace pellmora

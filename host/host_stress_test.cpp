// Captures changed at random moments while the host converts them: rewritten in place,
// the same size, on a file system of one-second times (ext2 in a loop-mounted image), and
// written through a shared mapping whose pages are already dirty (no time moves). However
// a run ends, one that exits 0 has written the files of the bytes it checked or of the
// final bytes, never a mix. Each case runs for a few seconds (PELLMORA_STRESS_SECONDS) or
// PELLMORA_STRESS_RUNS runs; the test has the label "stress", so
//   PELLMORA_STRESS_SECONDS=600 ctest --test-dir build/default -L stress
// runs it for longer by hand.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/host_run_fixture.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/test_files.h"

extern char** environ;

namespace pellmora {
namespace {

using Files = std::map<std::string, std::string>;  // name: bytes

// A capture of `segments` x `frames` whose every value has the same width, so that
// `version` changes values and nothing else: the versions have the same size.
std::string makeCapture(int segments, int frames, int version) {
  std::string text = "[Header]\nNumFrames " + std::to_string(frames) +
                     "\nDataFrameRate 60\nEulerRotationOrder ZYX\n[SegmentNames&Hierarchy]\n";
  for (int s = 0; s < segments; ++s) {
    text += "S";
    text += std::to_string(s);
    text += s == 0 ? std::string(" GLOBAL\n") : " S" + std::to_string(s - 1) + "\n";
  }
  text += "[BasePosition]\n";
  for (int s = 0; s < segments; ++s) {
    text += "S";
    text += std::to_string(s);
    text += " 0 0 0 0 0 0 1\n";
  }
  char row[128];
  for (int s = 0; s < segments; ++s) {
    text += "[S";
    text += std::to_string(s);
    text += "]\n";
    for (int f = 1; f <= frames; ++f) {
      const int v = (s * 7 + f * 3 + version * 5) % 90;
      (void)std::snprintf(row, sizeof row, "%d %d.%03d 1.500 2.250 %02d.125 %02d.500 %02d.750 1\n",
                          f, v % 10, (f * 37 + version) % 1000, v, (v + 11) % 90, (v + 23) % 90);
      text += row;
    }
  }
  return text + "[EndOfFile]\n";
}

Files filesIn(const std::string& dir) {
  Files files;
  for (const std::string& name : testing::listDir(dir))
    files[name] = testing::readFile((std::filesystem::path(dir) / name).string());
  return files;
}

void emptyDir(const std::string& dir) {
  for (const std::string& name : testing::listDir(dir))
    std::filesystem::remove(std::filesystem::path(dir) / name);
}

// Starts the host converting `capture` into `out`, its outputs thrown away.
pid_t startHost(const std::string& capture, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {
      PELLMORA_HOST_PATH, "--module", PELLMORA_MODULE_PATH, "--out", out, capture};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int waitHost(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long fromEnvironment(const char* name, long otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : otherwise;
}

// How a capture is changed from its first version to its second, and put back.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void write(const std::string& bytes) = 0;
};

// Writes in place with pwrite: the same file, the same size.
class InPlace : public Writer {
 public:
  explicit InPlace(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {}
  ~InPlace() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const {
    return fd_ >= 0;
  }
  void write(const std::string& bytes) override {
    ASSERT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fd_;
};

// Writes through a shared writable mapping whose every page is dirtied before the run, so
// the change itself takes no fault and moves no time.
class Mapped : public Writer {
 public:
  Mapped(const std::string& path, std::size_t size) : size_(size) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapped != MAP_FAILED) bytes_ = static_cast<char*>(mapped);
  }
  ~Mapped() override {
    if (bytes_) ::munmap(bytes_, size_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const {
    return bytes_ != nullptr;
  }
  void write(const std::string& bytes) override {
    std::memcpy(bytes_, bytes.data(), size_);
  }
  // Every page written once, to the same byte: dirty and writable before the run starts.
  void dirty() {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < size_; at += page) {
      volatile char* p = bytes_ + at;
      const char same = *p;
      *p = same;
    }
  }

 private:
  int fd_ = -1;
  char* bytes_ = nullptr;
  std::size_t size_;
};

// What many runs gave.
struct Tally {
  int runs = 0;
  int asFirst = 0;                 // exit 0, the files of the first version (the bytes checked)
  int asSecond = 0;                // exit 0, the files of the second (the final bytes)
  int failed = 0;                  // exit other than 0 (the change seen)
  std::vector<std::string> mixed;  // exit 0 with other files: each run's account
};

// Converts `capture` (holding `first`) many times, changing it to `second` at a random
// moment of each run, and puts it back after.
Tally stress(const std::string& capture, const std::string& first, const std::string& second,
             Writer* writer, Mapped* mapped, const testing::ScratchDir& scratch) {
  const std::string refFirst = scratch.path("ref-first");
  const std::string refSecond = scratch.path("ref-second");
  const std::string out = scratch.path("out");
  for (const std::string& dir : {refFirst, refSecond, out})
    std::filesystem::create_directories(dir);
  // The files of each version, and how long a run takes.
  writer->write(second);
  if (waitHost(startHost(capture, refSecond)) != 0) ADD_FAILURE() << "the second version fails";
  writer->write(first);
  const auto start = std::chrono::steady_clock::now();
  if (waitHost(startHost(capture, refFirst)) != 0) ADD_FAILURE() << "the first version fails";
  const auto runTime = std::chrono::steady_clock::now() - start;
  const Files a = filesIn(refFirst);
  const Files b = filesIn(refSecond);
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, b);

  const long seconds = fromEnvironment("PELLMORA_STRESS_SECONDS", 6);
  const long most = fromEnvironment("PELLMORA_STRESS_RUNS", 400);
  std::mt19937 random(40);
  const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(runTime * 5 / 4);
  std::uniform_int_distribution<long> moment(0, spread.count() > 0 ? spread.count() : 1);
  Tally tally;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (tally.runs < most && std::chrono::steady_clock::now() < end) {
    emptyDir(out);
    writer->write(first);
    if (mapped) mapped->dirty();
    const pid_t pid = startHost(capture, out);
    if (pid < 0) {
      ADD_FAILURE() << "cannot start the host";
      break;
    }
    const long at = moment(random);
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    writer->write(second);
    const int status = waitHost(pid);
    ++tally.runs;
    if (status != 0) {
      ++tally.failed;
      continue;
    }
    const Files got = filesIn(out);
    if (got == a) {
      ++tally.asFirst;
    } else if (got == b) {
      ++tally.asSecond;
    } else {
      int fromA = 0;
      int fromB = 0;
      for (const auto& [name, bytes] : got) {
        fromA += a.count(name) && a.at(name) == bytes ? 1 : 0;
        fromB += b.count(name) && b.at(name) == bytes ? 1 : 0;
      }
      tally.mixed.push_back("run " + std::to_string(tally.runs) + ", change at " +
                            std::to_string(at) + " us: " + std::to_string(got.size()) + " files, " +
                            std::to_string(fromA) + " of the first, " + std::to_string(fromB) +
                            " of the second");
    }
  }
  writer->write(first);
  return tally;
}

void expectNoMix(const Tally& tally, const std::string& what) {
  std::cout << what << ": " << tally.runs << " runs: " << tally.asFirst
            << " exit 0 with the first version's files, " << tally.asSecond
            << " with the second's, " << tally.failed << " failed (the change seen), "
            << tally.mixed.size() << " exit 0 with other files\n";
  EXPECT_GT(tally.runs, 0) << what;
  for (const std::string& run : tally.mixed) ADD_FAILURE() << what << ": " << run;
}

// An ext2 file system of one-second times in an image file, mounted on a loop device in a
// mount namespace of this process's own (gone with it); the host's runs share it.
class OneSecondTimes {
 public:
  explicit OneSecondTimes(const testing::ScratchDir& scratch) : dir_(scratch.path("ext2")) {
    std::filesystem::create_directories(dir_);
    const std::string image = scratch.path("ext2.img");
    if (::unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("no mount namespace: ") + std::strerror(errno);
      return;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("mounts cannot be made private: ") + std::strerror(errno);
      return;
    }
    const auto& q = testing::shellQuoted;
    // 128-byte inodes hold times in whole seconds.
    const std::string make = "truncate -s 32M " + q(image) + " && mkfs.ext2 -q -F -I 128 " +
                             q(image) + " >/dev/null 2>&1 && mount -o loop " + q(image) + " " +
                             q(dir_) + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
      why_ = "cannot make and loop-mount an ext2 image (mkfs.ext2, mount -o loop)";
      return;
    }
    mounted_ = true;
  }
  ~OneSecondTimes() {
    if (mounted_) (void)::umount2(dir_.c_str(), MNT_DETACH);
  }
  OneSecondTimes(const OneSecondTimes&) = delete;
  OneSecondTimes& operator=(const OneSecondTimes&) = delete;
  // "" when mounted, else why not.
  const std::string& why() const {
    return why_;
  }
  std::string path(const std::string& name) const {
    return dir_ + "/" + name;
  }

 private:
  std::string dir_;
  std::string why_;
  bool mounted_ = false;
};

// Read from its file (1 MiB and more) and loaded whole.
const struct {
  const char* name;
  int segments;
  int frames;
} CAPTURES[] = {{"streamed", 30, 1000}, {"whole", 6, 60}};

TEST(HostStress, SameSizeRewritesOnOneSecondTimesNeverMixVersions) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to loop-mount an ext2 image";
  const testing::ScratchDir scratch;
  const OneSecondTimes fs(scratch);
  if (!fs.why().empty()) GTEST_SKIP() << fs.why();
  for (const auto& c : CAPTURES) {
    const std::string first = makeCapture(c.segments, c.frames, 1);
    const std::string second = makeCapture(c.segments, c.frames, 2);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(first.size() >= (std::size_t{1} << 20), std::string(c.name) == "streamed");
    const std::string capture = fs.path(std::string(c.name) + ".htr");
    testing::writeFile(capture, first);
    InPlace writer(capture);
    ASSERT_TRUE(writer.ok());
    const testing::ScratchDir work;
    expectNoMix(stress(capture, first, second, &writer, nullptr, work),
                std::string("ext2, ") + c.name);
  }
}

TEST(HostStress, MappedWritersNeverMixVersions) {
  const testing::ScratchDir scratch;
  for (const auto& c : CAPTURES) {
    const std::string first = makeCapture(c.segments, c.frames, 1);
    const std::string second = makeCapture(c.segments, c.frames, 2);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(first.size() >= (std::size_t{1} << 20), std::string(c.name) == "streamed");
    const std::string capture = scratch.path(std::string(c.name) + ".htr");
    testing::writeFile(capture, first);
    Mapped writer(capture, first.size());
    ASSERT_TRUE(writer.ok());
    const testing::ScratchDir work;
    expectNoMix(stress(capture, first, second, &writer, &writer, work),
                std::string("mapped, ") + c.name);
  }
}

}  // namespace
}  // namespace pellmora

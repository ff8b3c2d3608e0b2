#pragma once

// Each kind of thing that can stand at an output path, for the tests of every writer:
// regular files and absent names take the output; a symbolic link, a device node, a FIFO
// and a directory are refused and left as they were.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "pellmora/testing/test_files.h"

namespace pellmora::testing {

enum class TargetKind { REGULAR, ABSENT, SYMLINK, DEVICE, FIFO, DIRECTORY };

struct OutputTarget {
  const char* name;
  TargetKind kind;
  bool taken;         // the output replaces or creates it
  const char* shown;  // how a refusal names the kind
};

inline constexpr OutputTarget OUTPUT_TARGETS[] = {
    {"regular file", TargetKind::REGULAR, true, ""},
    {"absent", TargetKind::ABSENT, true, ""},
    {"symbolic link", TargetKind::SYMLINK, false, "a symbolic link"},
    {"device node", TargetKind::DEVICE, false, "a device"},
    {"FIFO", TargetKind::FIFO, false, "a FIFO"},
    {"directory", TargetKind::DIRECTORY, false, "a directory"},
};

// Makes `kind` at `path` (a link points at `linkTarget`, which holds "keep"). Returns ""
// or why it cannot be made here.
inline std::string makeOutputTarget(TargetKind kind, const std::string& path,
                                    const std::string& linkTarget) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  switch (kind) {
    case TargetKind::REGULAR: writeFile(path, "old"); return "";
    case TargetKind::ABSENT: return "";
    case TargetKind::SYMLINK:
      writeFile(linkTarget, "keep");
      return ::symlink(linkTarget.c_str(), path.c_str()) == 0 ? "" : "symlink failed";
    case TargetKind::DEVICE:
      // The null device's numbers: a node in the scratch folder, never /dev itself.
      return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0
                 ? ""
                 : "mknod needs the right to make device nodes";
    case TargetKind::FIFO: return ::mkfifo(path.c_str(), 0600) == 0 ? "" : "mkfifo failed";
    case TargetKind::DIRECTORY: return ::mkdir(path.c_str(), 0700) == 0 ? "" : "mkdir failed";
  }
  return "unknown kind";
}

// Expects `path` to hold the `kind` made by makeOutputTarget, untouched.
inline void expectOutputTargetKept(TargetKind kind, const std::string& path,
                                   const std::string& linkTarget) {
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
  switch (kind) {
    case TargetKind::SYMLINK:
      EXPECT_TRUE(S_ISLNK(info.st_mode));
      EXPECT_EQ(readFile(linkTarget), "keep");
      break;
    case TargetKind::DEVICE: EXPECT_TRUE(S_ISCHR(info.st_mode)); break;
    case TargetKind::FIFO: EXPECT_TRUE(S_ISFIFO(info.st_mode)); break;
    case TargetKind::DIRECTORY: EXPECT_TRUE(S_ISDIR(info.st_mode)); break;
    default: FAIL() << "not a refused kind";
  }
}

// Runs `write` (which writes to `path` and returns its exit status and standard error)
// for each kind at `path`: a regular file or an absent name ends 0 with a regular file
// other than the old one; every other kind ends 1 with a message naming the path and the
// kind, and is kept. Skips, after the others, when a kind cannot be made here.
inline void expectOutputTargetTable(const std::string& path, const std::string& linkTarget,
                                    const std::function<std::pair<int, std::string>()>& write) {
  std::string skipped;
  for (const OutputTarget& target : OUTPUT_TARGETS) {
    SCOPED_TRACE(target.name);
    const std::string why = makeOutputTarget(target.kind, path, linkTarget);
    if (!why.empty()) {
      skipped += std::string(target.name) + ": " + why + "; ";
      continue;
    }
    const auto [status, err] = write();
    if (target.taken) {
      EXPECT_EQ(status, 0) << err;
      struct stat info {};
      ASSERT_EQ(::lstat(path.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_NE(readFile(path), "old");
    } else {
      EXPECT_EQ(status, 1) << err;
      EXPECT_NE(err.find(path), std::string::npos) << err;
      EXPECT_NE(err.find(target.shown), std::string::npos) << err;
      expectOutputTargetKept(target.kind, path, linkTarget);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace pellmora::testing

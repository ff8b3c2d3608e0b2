#pragma once

// A private directory for one test, removed with everything in it when the
// test ends. CTest runs tests in parallel processes, so fixed file names in a
// shared temporary directory would collide.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace pellmora::testing {

class ScratchDir {
 public:
  ScratchDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string label = "pellmora_";
    if (info != nullptr) {
      label += std::string(info->test_suite_name()) + "." + info->name() + "_";
    }
    for (char& c : label) {
      if (c == '/') c = '_';  // parameterised test names hold slashes
    }
    std::string pattern = ::testing::TempDir() + label + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot create a scratch directory from " << pattern;
    }
    dir_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& dir() const {
    return dir_;
  }
  // The path of `name` inside the directory.
  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace pellmora::testing

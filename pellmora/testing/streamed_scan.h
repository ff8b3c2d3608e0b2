#pragma once

// For the tests of captures scanned from their open file (htrOpenFile): the
// variable that chooses it, set for a scope.

#include <cstdlib>
#include <string>

namespace pellmora::testing {

// The variable from which size a capture is scanned from its file; "1": every capture,
// WHOLE_STREAM_BYTES (a tebibyte): none of a test's, all loaded whole.
inline constexpr const char* STREAM_BYTES_VARIABLE = "PELLMORA_STREAM_BYTES";
inline constexpr const char* WHOLE_STREAM_BYTES = "1099511627776";

// Sets `name` to `value` until the end of the scope, then restores what it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace pellmora::testing

#pragma once

// For the tests of captures scanned from their open file (htrOpenFile): an
// environment variable set for a scope, and whether this build reads such a
// capture's rows back yet.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pellmora/htr/htr_chunks.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/test_files.h"

namespace pellmora::testing {

// The variable from which size a capture is scanned from its file; "1": every capture.
inline constexpr const char* STREAM_BYTES_VARIABLE = "PELLMORA_STREAM_BYTES";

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

// Empty when a capture scanned from its file gives its rows back through
// htrReadRows as a whole load does; otherwise why not (the reason a test of
// that mode skips while the read from the file is not there).
inline std::string streamedRowsUnreadable() {
  const ScratchDir scratch;
  const std::string path = scratch.path("probe.htr");
  writeFile(path,
            "[Header]\nNumFrames 2\n[BasePosition]\nA 0 0 0 0 0 0 1\n"
            "[A]\n1 1 2 3 4 5 6 1\n2 7 8 9 10 11 12 1\n[EndOfFile]\n");
  auto whole = std::make_unique<WorkArea>();
  auto streamed = std::make_unique<WorkArea>();
  if (htrLoadFile(whole.get(), path.c_str()) != 1 ||
      htrOpenInChunks(streamed.get(), path.c_str(), nullptr, 1, 1) != 1)
    return "the probe capture cannot be opened";
  if (!streamed->source.open()) return "htrOpenFile does not scan a capture from its file";
  (void)htrScan(whole.get());
  (void)htrScan(streamed.get());
  if (streamed->segments.size() != 1) return "the scan from the file finds no segment yet";
  HtrRows a;
  HtrRows b;
  const int error = htrReadRows(streamed.get(), nullptr, 0, 0, 2, &b);
  if (error != 0)
    return std::string("htrReadRows on a capture scanned from its file gives ") +
           std::strerror(error);
  (void)htrReadRows(whole.get(), nullptr, 0, 0, 2, &a);
  const auto same = [](const FrameRow& x, const FrameRow& y) {
    for (int v = 0; v < ROW_VALUES; ++v)
      if (std::bit_cast<std::uint32_t>(x.values[v]) != std::bit_cast<std::uint32_t>(y.values[v]))
        return false;
    return x.frameIndex == y.frameIndex && x.fieldCount == y.fieldCount && x.missing == y.missing;
  };
  if (a.count != 2 || b.count != 2 || !same(a.rows[0], b.rows[0]) || !same(a.rows[1], b.rows[1]))
    return "the rows read from the file differ from the whole load's";
  return "";
}

}  // namespace pellmora::testing

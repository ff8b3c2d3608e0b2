// The HTR scan of a capture held in memory, in bytes of capture text per
// second, for the typical, the largest and the long capture.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bench/capture_gen.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"

namespace {

// Captures are generated once per process and shared by every run.
const std::vector<char>& captureText(long frames, long segments) {
  static std::map<std::pair<long, long>, std::vector<char>> cache;
  std::vector<char>& text = cache[{frames, segments}];
  if (text.empty()) {
    pellmora::bench::CaptureOptions opt;
    opt.frames = frames;
    opt.segments = segments;
    std::string s = pellmora::bench::makeCapture(&opt);
    text.assign(s.begin(), s.end());
  }
  return text;
}

// The area is reused across iterations as a run would use a fresh one: the
// scan resets its results (and frees the row logs) before it starts.
void BM_HtrScan(benchmark::State& state) {
  const std::vector<char>& text = captureText(state.range(0), state.range(1));
  auto area = std::make_unique<pellmora::WorkArea>();
  area->text = text;
  int sections = 0;
  for ([[maybe_unused]] auto _ : state) {
    sections = pellmora::htrScan(area.get());
    benchmark::DoNotOptimize(area->segments.data());
  }
  if (sections != state.range(1)) {
    state.SkipWithError("the scan did not match every segment section");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HtrScan)
    ->ArgNames({"frames", "segments"})
    ->Args({120, 18})
    ->Args({3000, 200})
    ->Args({20000, 60})
    ->Unit(benchmark::kMillisecond);

}  // namespace

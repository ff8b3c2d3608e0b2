// Motion files without the file system: formatting one segment's file into a
// memory sink (lines per second), and the per-segment frame table (the row
// log replayed, then the rotation chain per frame) that feeds the formatter.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/capture_gen.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"

namespace {

// A scanned capture of `frames` frames by 8 segments, kept for the process.
const pellmora::WorkArea* scannedCapture(long frames) {
  static std::vector<std::unique_ptr<pellmora::WorkArea>> areas;
  for (const auto& a : areas) {
    if (a->frameCount == frames) return a.get();
  }
  pellmora::bench::CaptureOptions opt;
  opt.frames = frames;
  opt.segments = 8;
  std::string s = pellmora::bench::makeCapture(&opt);
  auto area = std::make_unique<pellmora::WorkArea>();
  area->text.assign(s.begin(), s.end());
  pellmora::htrScan(area.get());
  areas.push_back(std::move(area));
  return areas.back().get();
}

// The cheapest sink that still takes the bytes: copies each line into a
// buffer that is reused from its start when full.
struct MemorySink {
  std::vector<char> buffer = std::vector<char>(1 << 20);
  std::size_t used = 0;
  std::size_t lines = 0;
};

int takeLine(void* context, const char* line, std::size_t length) {
  auto* sink = static_cast<MemorySink*>(context);
  if (sink->used + length > sink->buffer.size()) sink->used = 0;
  std::memcpy(sink->buffer.data() + sink->used, line, length);
  sink->used += length;
  ++sink->lines;
  return 1;
}

void BM_MotionFormat(benchmark::State& state) {
  const pellmora::WorkArea* area = scannedCapture(state.range(0));
  std::vector<pellmora::HtrFrame> captured(static_cast<std::size_t>(area->frameCount));
  std::vector<pellmora::MotionFrame> frames(captured.size());
  pellmora::htrSegmentFrames(area, 1, area->frameCount, captured.data());
  pellmora::motionFramesFromCapture(captured.data(), area->frameCount, area->rotationOrder,
                                    area->rotationUnits, frames.data());
  MemorySink sink;
  for ([[maybe_unused]] auto _ : state) {
    pellmora::formatMotionFile(frames.data(), area->frameCount, takeLine, &sink);
    benchmark::DoNotOptimize(sink.buffer.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(sink.lines));
}
BENCHMARK(BM_MotionFormat)->ArgName("frames")->Arg(120)->Arg(3000);

void BM_MotionFrames(benchmark::State& state) {
  const pellmora::WorkArea* area = scannedCapture(state.range(0));
  std::vector<pellmora::HtrFrame> captured(static_cast<std::size_t>(area->frameCount));
  std::vector<pellmora::MotionFrame> frames(captured.size());
  for ([[maybe_unused]] auto _ : state) {
    pellmora::htrSegmentFrames(area, 1, area->frameCount, captured.data());
    pellmora::motionFramesFromCapture(captured.data(), area->frameCount, area->rotationOrder,
                                      area->rotationUnits, frames.data());
    benchmark::DoNotOptimize(frames.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * area->frameCount));
}
BENCHMARK(BM_MotionFrames)->ArgName("frames")->Arg(3000);

}  // namespace

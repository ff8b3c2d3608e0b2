// evaluateEnvelope per call, for TCB and BEZ2 envelopes of 10 and 1000 keys,
// at times spread over the key range (each call walks the list from the first
// key, so the cost grows with the key count); and writing a 1000-key envelope
// as text to /dev/null (the formatting is what is timed).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "pellmora/envelope/envelope.h"
#include "pellmora/envelope/envelope_text.h"

namespace {

using pellmora::Envelope;
using pellmora::EnvelopeKey;

// An envelope whose keys are separate heap blocks, as the readers build them.
struct OwnedEnvelope {
  Envelope env{};
  std::vector<std::unique_ptr<EnvelopeKey>> keys;
};

// Keys one second apart on a smooth curve. TCB keys get varied tension,
// continuity and bias; BEZ2 keys get handles a third of an interval long.
OwnedEnvelope makeEnvelope(int32_t shape, int count) {
  OwnedEnvelope e;
  for (int i = 0; i < count; ++i) {
    auto key = std::make_unique<EnvelopeKey>();
    float t = static_cast<float>(i);
    key->time = t;
    key->value = static_cast<float>(std::sin(0.7 * i) * 10.0);
    key->shape = shape;
    if (shape == pellmora::SHAPE_TCB) {
      key->tension = static_cast<float>(0.3 * std::sin(1.3 * i));
      key->continuity = static_cast<float>(0.2 * std::cos(0.9 * i));
      key->bias = static_cast<float>(0.25 * std::sin(2.1 * i));
    } else {
      float slope = static_cast<float>(std::cos(0.7 * i) * 7.0);
      key->param[0] = -1.0f / 3.0f;
      key->param[1] = -slope / 3.0f;
      key->param[2] = 1.0f / 3.0f;
      key->param[3] = slope / 3.0f;
    }
    if (!e.keys.empty()) {
      key->prev = e.keys.back().get();
      e.keys.back()->next = key.get();
    }
    e.keys.push_back(std::move(key));
  }
  e.env.keys = e.keys.front().get();
  e.env.keyCount = count;
  e.env.preBehavior = pellmora::BEHAVIOR_CONSTANT;
  e.env.postBehavior = pellmora::BEHAVIOR_CONSTANT;
  return e;
}

// 1024 times strictly inside the range, spread over all its intervals.
std::vector<float> spreadTimes(int count) {
  std::vector<float> times(1024);
  double span = count - 1;
  for (std::size_t i = 0; i < times.size(); ++i) {
    // A golden-ratio sequence: even coverage without a pattern the walk could exploit.
    double u = std::fmod(0.5 + 0.6180339887498949 * static_cast<double>(i), 1.0);
    times[i] = static_cast<float>(u * span);
  }
  return times;
}

void evaluateSpread(benchmark::State& state, int32_t shape) {
  int count = static_cast<int>(state.range(0));
  OwnedEnvelope e = makeEnvelope(shape, count);
  std::vector<float> times = spreadTimes(count);
  std::size_t i = 0;
  for ([[maybe_unused]] auto _ : state) {
    float v = pellmora::evaluateEnvelope(&e.env, times[i]);
    benchmark::DoNotOptimize(v);
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EnvelopeTCB(benchmark::State& state) {
  evaluateSpread(state, pellmora::SHAPE_TCB);
}
void BM_EnvelopeBEZ2(benchmark::State& state) {
  evaluateSpread(state, pellmora::SHAPE_BEZ2);
}
BENCHMARK(BM_EnvelopeTCB)->ArgName("keys")->Arg(10)->Arg(1000);
BENCHMARK(BM_EnvelopeBEZ2)->ArgName("keys")->Arg(10)->Arg(1000);

void BM_EnvelopeTextWrite(benchmark::State& state) {
  const OwnedEnvelope e = makeEnvelope(pellmora::SHAPE_TCB, static_cast<int>(state.range(0)));
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) {
    state.SkipWithError("no /dev/null");
    return;
  }
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(pellmora::writeEnvelopeBlock(sink, &e.env));
  }
  (void)std::fclose(sink);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnvelopeTextWrite)->ArgName("keys")->Arg(1000);

}  // namespace

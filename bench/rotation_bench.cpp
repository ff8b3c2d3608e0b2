// The converter's per-frame rotation chain against its floor.
//
// The chain is eulerToQuat of the frame's angles (order 0, the reading of a
// ZYX capture) and eulerFromQuat in order 17. Its floor is the math-library
// work that no implementation of the chain can skip: the six sines and
// cosines of the half angles, one square root and three arc tangents, each the
// double function of widened floats, on the very arguments the chain passes.
// Both run over the rotations of a typical capture (120 frames x 18 segments).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/capture_gen.h"
#include "pellmora/rotation/euler.h"

namespace {

using pellmora::EulerAngles;
using pellmora::Quat;

std::vector<EulerAngles> typicalFrames() {
  pellmora::bench::CaptureOptions opt;  // 120 x 18
  std::vector<float> deg = pellmora::bench::captureRotations(&opt);
  std::vector<EulerAngles> frames;
  for (std::size_t i = 0; i + 2 < deg.size(); i += 3) {
    auto rad = [](float d) {
      return static_cast<float>(static_cast<double>(d) * pellmora::DEG_TO_RAD);
    };
    frames.push_back({rad(deg[i]), rad(deg[i + 1]), rad(deg[i + 2]),
                      static_cast<float>(pellmora::EULER_XYZ_STATIC)});
  }
  return frames;
}

// The arguments of one frame's math-library calls in the chain.
struct FloorArgs {
  float half[3];         // ti, tj, th: cosine and sine of each
  float root;            // argument of the square root
  float num[3], den[3];  // the three arc tangents; den[1] is the root itself
};

// The quaternion's rotation matrix, entry [r][c], as eulerFromQuat forms it.
struct QuatMatrix {
  float m[3][3];
};

QuatMatrix matrixOf(const Quat* q) {
  float nq = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
  float s = nq > 0.0f ? static_cast<float>(2.0 / static_cast<double>(nq)) : 0.0f;
  float xs = q->x * s, ys = q->y * s, zs = q->z * s;
  float wx = q->w * xs, wy = q->w * ys, wz = q->w * zs;
  float xx = q->x * xs, xy = q->x * ys, xz = q->x * zs;
  float yy = q->y * ys, yz = q->y * zs, zz = q->z * zs;
  return {{{1.0f - (yy + zz), xy - wz, xz + wy},
           {xy + wz, 1.0f - (xx + zz), yz - wx},
           {xz - wy, yz + wx, 1.0f - (xx + yy)}}};
}

std::vector<FloorArgs> floorArgs(const std::vector<EulerAngles>& frames) {
  std::vector<FloorArgs> args;
  for (const EulerAngles& e : frames) {
    Quat q{};
    pellmora::eulerToQuat(&e, &q);
    QuatMatrix m = matrixOf(&q);
    // Order 17: i = Z, j = X, k = Y.
    FloorArgs a{};
    a.half[0] = e.x * 0.5f;
    a.half[1] = e.y * 0.5f;
    a.half[2] = e.z * 0.5f;
    a.root = m.m[2][2] * m.m[2][2] + m.m[0][2] * m.m[0][2];
    a.num[0] = m.m[1][0];
    a.den[0] = m.m[1][1];
    a.num[1] = -m.m[1][2];
    a.num[2] = m.m[0][2];
    a.den[2] = m.m[2][2];
    args.push_back(a);
  }
  return args;
}

void BM_RotationChain(benchmark::State& state) {
  std::vector<EulerAngles> frames = typicalFrames();
  std::vector<EulerAngles> out(frames.size());
  for ([[maybe_unused]] auto _ : state) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      Quat q;
      pellmora::eulerToQuat(&frames[i], &q);
      pellmora::eulerFromQuat(&q, pellmora::EULER_YXZ_ROTATING, &out[i]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames.size()));
}
BENCHMARK(BM_RotationChain);

void BM_RotationFloor(benchmark::State& state) {
  std::vector<FloorArgs> args = floorArgs(typicalFrames());
  std::vector<EulerAngles> out(args.size());
  for ([[maybe_unused]] auto _ : state) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const FloorArgs& a = args[i];
      float c0 = static_cast<float>(std::cos(static_cast<double>(a.half[0])));
      float c1 = static_cast<float>(std::cos(static_cast<double>(a.half[1])));
      float c2 = static_cast<float>(std::cos(static_cast<double>(a.half[2])));
      float s0 = static_cast<float>(std::sin(static_cast<double>(a.half[0])));
      float s1 = static_cast<float>(std::sin(static_cast<double>(a.half[1])));
      float s2 = static_cast<float>(std::sin(static_cast<double>(a.half[2])));
      float root = static_cast<float>(std::sqrt(static_cast<double>(a.root)));
      float t0 = static_cast<float>(
          std::atan2(static_cast<double>(a.num[0]), static_cast<double>(a.den[0])));
      float t1 =
          static_cast<float>(std::atan2(static_cast<double>(a.num[1]), static_cast<double>(root)));
      float t2 = static_cast<float>(
          std::atan2(static_cast<double>(a.num[2]), static_cast<double>(a.den[2])));
      // Keep every result alive with as little extra work as possible.
      out[i] = {t0 + c0, t1 + c1 + s1, t2 + c2, s0 + s2};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * args.size()));
}
BENCHMARK(BM_RotationFloor);

}  // namespace

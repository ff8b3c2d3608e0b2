// The C++ side of the Python rotation benchmark: the converter's rotation chain
// over the rotations in a file, timed.
//
//   pellmora_py_rotation_loop ROTATIONS.f32 REPETITIONS [OUT.f32]
//
// ROTATIONS.f32 holds raw native float32 triples (degrees, order ZYX). Prints
// the median seconds of one pass of motionFramesFromCapture over all of them,
// and writes the heading, pitch and bank of the last pass to OUT.f32.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/work_area.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("usage: pellmora_py_rotation_loop ROTATIONS.f32 REPETITIONS [OUT.f32]\n", stderr);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<float> values;
  float buffer[3072];
  std::size_t n = 0;
  while ((n = std::fread(buffer, sizeof(float), 3072, in)) > 0) {
    values.insert(values.end(), buffer, buffer + n);
  }
  (void)std::fclose(in);  // read only

  const std::size_t count = values.size() / 3;
  std::vector<pellmora::HtrFrame> captured(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::copy(&values[3 * i], &values[3 * i] + 3, captured[i].rotation);
  }
  std::vector<pellmora::MotionFrame> frames(count);
  const int repetitions = std::max(1, std::atoi(argv[2]));
  std::vector<double> seconds;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    pellmora::motionFramesFromCapture(captured.data(), static_cast<int>(count),
                                      pellmora::HTR_DEFAULT_ROTATION_ORDER,
                                      pellmora::ROTATION_DEGREES, frames.data());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds.push_back(took.count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.6f\n", seconds[seconds.size() / 2]);

  if (argc == 4) {
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
      std::perror(argv[3]);
      return 1;
    }
    bool ok = true;
    for (const pellmora::MotionFrame& frame : frames) {
      ok = ok && std::fwrite(frame.rotation, sizeof(float), 3, out) == 3;
    }
    if (std::fclose(out) != 0 || !ok) {
      std::perror(argv[3]);
      return 1;
    }
  }
  return 0;
}

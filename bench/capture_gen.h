// Synthetic HTR captures: the vendor layout (header, hierarchy, base position,
// one section per segment, comment rows, tab-separated values, frames counted
// from 0, end marker) with smooth motion, the same bytes for the same seed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellmora::bench {

struct CaptureOptions {
  long frames = 120;
  long segments = 18;
  std::uint64_t seed = 1;
  int decimals = 4;     // digits after the point of every value
  long firstFrame = 0;  // number of the first frame row, 0 or 1
  bool bvh = false;     // the same motion as a BVH capture (writeCapture)
};

// Receives the capture in consecutive pieces.
using CaptureSink = void (*)(void* context, std::string_view piece);

// Writes the capture `opt` describes through `deliver`. As BVH (opt->bvh): the same
// segments as joints, the root with six channels and the others with their three
// rotations (ZYX, the HTR capture's order), OFFSET the base translation, one line of
// all joints' values per frame.
void writeCapture(const CaptureOptions* opt, CaptureSink deliver, void* context);

// Returns the whole capture as one text.
std::string makeCapture(const CaptureOptions* opt);

// Returns the rotation angles the capture holds, in degrees, unrounded:
// segment-major, then frame, then Rx Ry Rz.
std::vector<float> captureRotations(const CaptureOptions* opt);

}  // namespace pellmora::bench

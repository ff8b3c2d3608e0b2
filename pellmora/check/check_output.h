#pragma once

// What the check says of the output a conversion will write: its size, and names the
// file system will not take.

#include <cstddef>

#include "pellmora/check/capture_check.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_format.h"

namespace pellmora {

// "large-output" is warned when the motion files would take more than this many bytes
// and more than LARGE_OUTPUT_RATIO times the capture's size. A real capture's files are
// a few times its size (a 35 MB capture of 200 segments writes 127 MB).
inline constexpr long long LARGE_OUTPUT_BYTES = 1LL << 30;
inline constexpr long long LARGE_OUTPUT_RATIO = 100;

// Sets report->outputBytes from the frame count and the report's motion files, and adds
// the warnings "large-output" and "name-too-long" (a file name longer than NAME_MAX
// bytes) after the others; the option that limits the output written by `spell`.
void addOutputFindings(int frameCount, std::size_t captureBytes, OptionSpelling spell,
                       CaptureReport* report);

// How the motion files are keyed: one key a frame, or with resampleRate > 0 the keys
// resampling frames at frameRate frames per second writes (resample.h).
struct OutputKeying {
  double frameRate = 0.0;
  double resampleRate = 0.0;
};

// Sets report->outputBytes again, as addOutputFindings does, for motion files keyed as
// `keying` says, and the "large-output" warning with it (added, kept or dropped).
void estimateOutputKeyed(int frameCount, std::size_t captureBytes, const OutputKeying& keying,
                         OptionSpelling spell, CaptureReport* report);

}  // namespace pellmora

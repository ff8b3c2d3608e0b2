// Fuzz target: the motion file reader over arbitrary bytes, and what the plot
// tool does with a file it read: sampling every channel and drawing the SVG.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/envelope_checks.h"
#include "fuzz/fuzz_support.h"
#include "pellmora/envelope/envelope_text.h"
#include "pellmora/motion/motion_reader.h"
#include "tools/plot/plot_sampling.h"
#include "tools/plot/svg_plot.h"

using namespace pellmora;
using namespace pellmora::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile input;
  input.set(data, size);
  MotionFile motion;
  MotionReadFailure failure;
  const int status = readMotionFile(input.path(), &motion, &failure);
  check(status >= MOTION_READ_OK && status <= MOTION_READ_BAD_BLOCK, "a known result");
  check(motionReadStatusText(status) != nullptr, "every result has a text");
  if (status != MOTION_READ_OK) {
    for (const Envelope* channel : motion.channels)
      check(channel == nullptr, "nothing kept on failure");
    check(failure.channel >= -1 && failure.channel < MOTION_CHANNEL_COUNT && failure.line >= 0,
          "failure position in range");
    return 0;
  }
  for (const Envelope* channel : motion.channels) {
    check(channel != nullptr, "nine channels");
    checkKeyList(channel);
  }
  // The first input byte picks the sample count: the default, or a few.
  const int samples = size > 0 && data[0] % 4 == 0 ? 2 + data[size - 1] % 8 : 0;
  PlotSegment segment;
  segment.name = "fuzz <&> \"segment\"";
  samplePlotSegment(motion.channels, samples, &segment);
  for (const PlotSeries& series : segment.channels) {
    check(series.times.size() == series.values.size(), "one value per sample time");
    check(series.keyTimes.size() == series.keyValues.size(), "one value per key time");
  }
  const std::string svg = renderPlotSvg(&segment, 1);
  check(svg.find("<svg") != std::string::npos && svg.find("</svg>") != std::string::npos,
        "a whole SVG document");
  check(svg.find("<&>") == std::string::npos, "the name is escaped");
  freeMotionFile(&motion);
  for (const Envelope* channel : motion.channels)
    check(channel == nullptr, "released channels are null");
  return 0;
}

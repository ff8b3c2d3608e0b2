// pellmora-plot: draws motion files' channels as one SVG picture.

#include <cstdio>
#include <string>
#include <vector>

#include "pellmora/motion/motion_reader.h"
#include "tools/plot/plot_options.h"
#include "tools/plot/plot_sampling.h"
#include "tools/plot/svg_plot.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Writes the whole text, reporting failure at any step, closing included; a file that could
// not be written whole is removed rather than left half-drawn.
bool writeFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  bool closed = std::fclose(file) == 0;
  if (!(written && closed)) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

bool writeStandardOutput(const std::string& text) {
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pellmora;
  PlotOptions options;
  std::string error;
  if (!parsePlotOptions(argc - 1, argv + 1, &options, &error)) {
    std::fprintf(stderr, "pellmora-plot: %s\n%s", error.c_str(), plotUsage());
    return EXIT_USAGE;
  }
  if (options.help) {
    std::fputs(plotUsage(), stdout);
    return EXIT_OK;
  }

  std::vector<PlotSegment> segments(options.inputs.size());
  for (std::size_t i = 0; i < options.inputs.size(); ++i) {
    const char* path = options.inputs[i].c_str();
    MotionFile motion;
    MotionReadFailure failure;
    int status = readMotionFile(path, &motion, &failure);
    if (status != MOTION_READ_OK) {
      std::fprintf(stderr, "pellmora-plot: %s", path);
      if (failure.line > 0) {
        std::fprintf(stderr, ":%d", failure.line);
      }
      if (failure.channel >= 0) {
        std::fprintf(stderr, ": channel %d", failure.channel);
      }
      std::fprintf(stderr, ": %s\n", motionReadStatusText(status));
      return EXIT_FAILED;
    }
    segments[i].name = segmentNameFromPath(path);
    samplePlotSegment(motion.channels, options.samples, &segments[i]);
    freeMotionFile(&motion);
  }

  std::string svg = renderPlotSvg(segments.data(), static_cast<int>(segments.size()));
  bool written = options.output.empty() ? writeStandardOutput(svg) : writeFile(options.output, svg);
  if (!written) {
    std::fprintf(stderr, "pellmora-plot: cannot write %s\n",
                 options.output.empty() ? "to standard output" : options.output.c_str());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

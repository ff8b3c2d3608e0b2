// pellmora-plot: draws motion files' channels as one SVG picture.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "pellmora/file/output_file.h"
#include "pellmora/motion/motion_reader.h"
#include "tools/plot/plot_options.h"
#include "tools/plot/plot_sampling.h"
#include "tools/plot/svg_plot.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Writes one message to standard error; nothing is left to do when even that fails.
void complain(const std::string& message) {
  (void)std::fputs(("pellmora-plot: " + message + "\n").c_str(), stderr);
}

// Writes the whole text under a temporary name beside `path`, which takes the
// name only once complete: a failed write leaves an earlier picture as it was.
bool writeFile(const std::string& path, const std::string& text) {
  pellmora::OutputFile file;
  return pellmora::outputFileOpen(&file, path.c_str()) == 1 &&
         pellmora::outputFileAppend(&file, text.data(), text.size()) == 1 &&
         pellmora::outputFileCommit(&file) == 1;
}

bool writeStandardOutput(const std::string& text) {
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

// Reads every file, draws them and writes the picture; returns the exit code.
int plot(const pellmora::PlotOptions& options) {
  using namespace pellmora;
  std::vector<PlotSegment> segments(options.inputs.size());
  for (std::size_t i = 0; i < options.inputs.size(); ++i) {
    const std::string& path = options.inputs[i];
    MotionFile motion;
    MotionReadFailure failure;
    int status = readMotionFile(path.c_str(), &motion, &failure);
    if (status != MOTION_READ_OK) {
      std::string where = path;
      if (failure.line > 0) {
        where += ":" + std::to_string(failure.line);
      }
      if (failure.channel >= 0) {
        where += ": channel " + std::to_string(failure.channel);
      }
      complain(where + ": " + motionReadStatusText(status));
      return EXIT_FAILED;
    }
    segments[i].name = segmentNameFromPath(path.c_str());
    samplePlotSegment(motion.channels, options.samples, &segments[i]);
    freeMotionFile(&motion);
  }

  std::string svg = renderPlotSvg(segments.data(), static_cast<int>(segments.size()));
  bool written = options.output.empty() ? writeStandardOutput(svg) : writeFile(options.output, svg);
  if (!written) {
    complain("cannot write " + (options.output.empty() ? "to standard output" : options.output));
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
  pellmora::PlotOptions options;
  std::string error;
  if (!pellmora::parsePlotOptions(argc - 1, argv + 1, &options, &error)) {
    (void)std::fputs(pellmora::plotUsageError(error).c_str(), stderr);
    return EXIT_USAGE;
  }
  if (options.help || options.version) {
    const std::string text = options.help ? pellmora::plotHelp() : pellmora::plotVersion();
    return writeStandardOutput(text) ? EXIT_OK : EXIT_FAILED;
  }
  try {
    return plot(options);
  } catch (const std::exception& e) {
    // Out of memory for a very large sheet, most likely.
    complain(std::string("cannot draw the picture: ") + e.what());
    return EXIT_FAILED;
  }
}

#include "tools/plot/plot_options.h"

#include <charconv>
#include <cstring>

namespace pellmora {

namespace {

int parseSamples(const char* text, int* samples, std::string* error) {
  const char* end = text + std::strlen(text);
  int value = 0;
  std::from_chars_result result = std::from_chars(text, end, value);
  if (result.ec != std::errc() || result.ptr != end || value < PLOT_MIN_SAMPLES ||
      value > PLOT_MAX_SAMPLES) {
    *error = "--samples needs a whole number from 2 to 100000, not '";
    *error += text;
    *error += '\'';
    return 0;
  }
  *samples = value;
  return 1;
}

}  // namespace

const char* plotUsage() {
  return "usage: pellmora-plot FILE.mot... [-o OUT.svg] [--samples N]\n"
         "Draws the nine channels of each motion file as an SVG picture: position,\n"
         "rotation (degrees) and scale, one panel each. Several files give one sheet\n"
         "with a row per segment.\n"
         "  -o, --output OUT.svg  write the picture here (default: standard output)\n"
         "  --samples N           points per channel curve, 2 to 100000\n"
         "                        (default: 4 per key interval, at most 2001)\n"
         "  -h, --help            show this text\n";
}

int parsePlotOptions(int argc, const char* const* argv, PlotOptions* options, std::string* error) {
  *options = PlotOptions{};
  bool optionsEnded = false;
  bool outputSeen = false;
  bool samplesSeen = false;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
      options->inputs.emplace_back(arg);
      continue;
    }
    const char* value = nullptr;
    bool isOutput = std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0;
    bool isSamples = std::strcmp(arg, "--samples") == 0;
    if (std::strncmp(arg, "--output=", 9) == 0) {
      isOutput = true;
      value = arg + 9;
    } else if (std::strncmp(arg, "--samples=", 10) == 0) {
      isSamples = true;
      value = arg + 10;
    }
    if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      options->help = true;
    } else if (isOutput || isSamples) {
      const char* name = isOutput ? "-o" : "--samples";
      if (value == nullptr) {
        if (i + 1 >= argc) {
          *error = std::string(name) + " needs a value";
          return 0;
        }
        value = argv[++i];
      }
      if ((isOutput && outputSeen) || (isSamples && samplesSeen)) {
        *error = std::string(name) + " given twice";
        return 0;
      }
      if (isOutput) {
        if (value[0] == '\0') {
          *error = "-o needs a file name";
          return 0;
        }
        outputSeen = true;
        options->output = value;
      } else {
        samplesSeen = true;
        if (!parseSamples(value, &options->samples, error)) {
          return 0;
        }
      }
    } else {
      *error = "unknown option '";
      *error += arg;
      *error += '\'';
      return 0;
    }
  }
  if (!options->help && options->inputs.empty()) {
    *error = "no motion file given";
    return 0;
  }
  return 1;
}

}  // namespace pellmora

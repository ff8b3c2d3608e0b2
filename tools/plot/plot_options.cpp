#include "tools/plot/plot_options.h"

#include "tools/cli/command_line.h"

namespace pellmora {

namespace {

#define PLOT_USAGE_LINE "pellmora-plot FILE.mot... [-o OUT.svg] [--samples N]"

const CommandDescription PLOT_COMMAND = {
    "pellmora-plot", "draws the channels of motion files as one SVG picture", PLOT_USAGE_LINE};

// The command's options, stored into `options` and `samples` when parsed.
void describeOptions(CLI::App* app, PlotOptions* options, std::string* samples) {
  setUpCommandLine(app, PLOT_COMMAND, &options->help, &options->version);
  app->add_option("-o,--out,--output", options->output,
                  "write the picture here (default: standard output)")
      ->type_name("OUT.svg");
  app->add_option("--samples", *samples,
                  "points per channel curve, 2 to 100000 (default: 4 per key interval, at "
                  "most 2001)")
      ->type_name("N");
  app->add_option("FILE.mot", options->inputs, "motion files to draw, in this order")
      ->type_name("");
}

}  // namespace

const char* plotUsage() {
  return "usage: " PLOT_USAGE_LINE "\n";
}

std::string plotHelp() {
  PlotOptions options{};
  std::string samples;
  CLI::App app;
  describeOptions(&app, &options, &samples);
  return app.help();
}

std::string plotVersion() {
  return versionText(PLOT_COMMAND);
}

std::string plotUsageError(const std::string& reason) {
  return usageErrorText(PLOT_COMMAND, reason);
}

int parsePlotOptions(int argc, const char* const* argv, PlotOptions* options, std::string* error) {
  *options = PlotOptions{};
  std::string samples;
  CLI::App app;
  describeOptions(&app, options, &samples);
  if (!parseCommandLine(&app, argc, argv, error)) return 0;
  if (options->help || options->version) return 1;
  if (app.count("--out") > 0 && options->output.empty()) {
    *error = "-o needs a file name";
    return 0;
  }
  if (app.count("--samples") > 0 && !parseWholeNumber(samples, "--samples", PLOT_MIN_SAMPLES,
                                                      PLOT_MAX_SAMPLES, &options->samples, error)) {
    return 0;
  }
  if (options->inputs.empty()) {
    *error = "no motion file given";
    return 0;
  }
  return 1;
}

}  // namespace pellmora

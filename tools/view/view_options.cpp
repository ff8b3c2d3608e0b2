#include "tools/view/view_options.h"

#include <filesystem>
#include <system_error>

#include "tools/cli/command_line.h"

namespace pellmora {
namespace {

const CommandDescription VIEW_COMMAND = {
    "pellmora-view",
    "writes one self-contained HTML page that draws the capture's skeleton and, with "
    "MOTION_DIR, the skeleton its motion files drive, for every frame",
    "pellmora-view CAPTURE.htr [MOTION_DIR] [-o OUT.html]"};

void describeOptions(CLI::App* app, ViewOptions* options, std::vector<std::string>* positional) {
  setUpCommandLine(app, VIEW_COMMAND, &options->help, &options->version);
  app->add_option("-o,--out,--output", options->output,
                  "the page to write (default: the capture's name with .html, here)")
      ->type_name("OUT.html");
  app->add_option("CAPTURE.htr", *positional,
                  "the capture, then (MOTION_DIR) the folder of its motion files")
      ->type_name("");
}

}  // namespace

std::string viewHelp() {
  ViewOptions options;
  std::vector<std::string> positional;
  CLI::App app;
  describeOptions(&app, &options, &positional);
  return app.help();
}

std::string viewVersion() {
  return versionText(VIEW_COMMAND);
}

std::string viewUsageError(const std::string& reason) {
  return usageErrorText(VIEW_COMMAND, reason);
}

int parseViewOptions(const std::vector<std::string>& args, ViewOptions* options,
                     std::string* error) {
  *options = ViewOptions{};
  error->clear();
  std::vector<std::string> positional;
  CLI::App app;
  describeOptions(&app, options, &positional);
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  if (!parseCommandLine(&app, static_cast<int>(argv.size()), argv.data(), error)) return 0;
  if (options->help || options->version) return 1;
  const bool outputGiven = app.count("--out") > 0;
  if (outputGiven && options->output.empty()) {
    *error = "-o needs a file name";
    return 0;
  }
  if (positional.empty() || positional.size() > 2 || positional[0].empty()) {
    *error = positional.empty() ? "no capture given" : "too many arguments";
    return 0;
  }
  options->capture = positional[0];
  if (positional.size() == 2) options->motionDir = positional[1];
  if (!outputGiven) {
    options->output = std::filesystem::path(options->capture).stem().string() + ".html";
  }
  return 1;
}

bool viewOutputIsCapture(const ViewOptions& options) {
  std::error_code ec;
  return std::filesystem::equivalent(options.capture, options.output, ec) && !ec;
}

}  // namespace pellmora

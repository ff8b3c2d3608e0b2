#include "tools/view/view_options.h"

#include <filesystem>
#include <system_error>

#include "pellmora/convert/conversion_options.h"

namespace pellmora {

const CommandDescription VIEW_COMMAND = {
    "pellmora-view",
    "writes one self-contained HTML page that draws the capture's skeleton and, with "
    "MOTION_DIR, the skeleton its motion files drive, for every frame",
    "pellmora-view CAPTURE.htr [MOTION_DIR] [--take N] [--resample RATE] [--reduce[=TOL]] "
    "[-o OUT.html]",
    "Exit status: 0 when the page was written; 1 when the capture or the motion folder\n"
    "cannot be used or the page cannot be written; 2 for usage errors.\n"};

namespace {

void describeOptions(CLI::App* app, ViewOptions* options) {
  app->add_option("-o,--out,--output", options->output,
                  "the page to write (default: the capture's name with .html, here; - or "
                  "/dev/stdout: standard output, the summary then on standard error)")
      ->type_name("OUT.html")
      ->check(nonEmptyValue("needs a file name"));
  // One take a page: each take's page is as large as that take alone.
  addWholeNumberOption(app, "--take", &options->take, 1, MAX_TAKE,
                       "the take to show, from 1 (default: take 1, or the take whose motion files "
                       "MOTION_DIR holds, as a conversion with --take N writes them)")
      ->type_name("N");
  app->add_option("--rows", options->rowsText,
                  "how rows pose: relative (default: a change from the base pose) or whole (each "
                  "row the segment's whole local transform), as the conversion's --rows")
      ->type_name("ROWS")
      ->check(valueCheck([](std::string& text) {
        ConversionOptions o;
        std::string why;
        return parseRowsOption(text, &o, &why) ? std::string() : "--" + why;
      }));
  app->add_option("--resample", options->resample,
                  "the motion files were written with pellmora-host --resample=RATE: each "
                  "frame's values are the files' curves at its time")
      ->type_name("RATE")
      ->check(valueCheck([](std::string& text) {
        ConversionOptions o;
        std::string why;
        return parseResampleOption(text, &o, &why) ? std::string() : "--" + why;
      }));
  app->add_flag("--reduce", options->reduce,
                "the motion files were written with pellmora-host --reduce[=TOL]: the proof "
                "allows TOL (default 0.5mm,0.05deg), as pellmora-host --reduce --verify does")
      ->type_name("[=TOL]");
  app->add_option("CAPTURE.htr", options->arguments,
                  "the capture, then (MOTION_DIR) the folder of its motion files")
      ->type_name("");
}

}  // namespace

std::string viewHelp() {
  return commandHelp(VIEW_COMMAND, describeOptions);
}

int parseViewOptions(const std::vector<std::string>& args, ViewOptions* options,
                     std::string* error) {
  // "--reduce=TOL": the flag and its optional value, which the shared option style gives
  // to no flag, taken apart before it reads the rest (as pellmora-host does).
  std::vector<std::string> spelled = args;
  std::string reduceText;
  for (std::string& arg : spelled) {
    if (arg == "--") break;
    if (arg.rfind("--reduce=", 0) == 0) {
      reduceText = arg.substr(9);
      arg = "--reduce";
    }
  }
  std::vector<const char*> argv;
  argv.reserve(spelled.size());
  for (const std::string& arg : spelled) argv.push_back(arg.c_str());
  if (!parseCommandOptions(VIEW_COMMAND, describeOptions, static_cast<int>(argv.size()),
                           argv.data(), options, error))
    return 0;
  options->reduceText = reduceText;
  if (options->help || options->version) return 1;
  ConversionOptions& written = options->written;
  if (!options->rowsText.empty() && !parseRowsOption(options->rowsText, &written, error)) {
    *error = "--" + *error;
    return 0;
  }
  const std::vector<std::string>& positional = options->arguments;
  if (positional.empty() || positional.size() > 2 || positional[0].empty()) {
    *error = positional.size() > 2 ? "too many arguments" : "no capture given";
    return 0;
  }
  if (!options->resample.empty() && !parseResampleOption(options->resample, &written, error)) {
    *error = "--" + *error;
    return 0;
  }
  if (options->reduce &&
      !parseReduceOption(reduceText.empty() ? "default" : reduceText, &written, error)) {
    *error = "--" + *error;
    return 0;
  }
  options->capture = positional[0];
  if (positional.size() == 2) options->motionDir = positional[1];
  if (options->output.empty()) {
    options->output = std::filesystem::path(options->capture).stem().string() + ".html";
  }
  return 1;
}

bool viewOutputIsCapture(const ViewOptions& options) {
  std::error_code ec;
  return std::filesystem::equivalent(options.capture, options.output, ec) && !ec;
}

}  // namespace pellmora

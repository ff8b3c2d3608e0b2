#include "host/host_options.h"

#include <cstring>

#include "pellmora/convert/conversion_options.h"

namespace pellmora {

const CommandDescription HOST_COMMAND = {
    "pellmora-host", "runs the Pellmora converter of a module on HTR captures",
    "pellmora-host [OPTIONS] CAPTURE.htr|DIR...",
    "Exit status: 0 when every capture converted (or, with --check, none has a warning);\n"
    "1 when one could not be read, was refused, failed or gave no motion file, or when\n"
    "its motion files were written without keys (no-frame-count) or from a capture cut\n"
    "short (truncated), which are written all the same; 2 for usage errors, an output\n"
    "directory that cannot be written or a module that cannot be loaded.\n"};

namespace {

void describeOptions(CLI::App* app, HostOptions* options) {
  app->add_option("-o,--out,--output", options->outDir,
                  "where the motion files go (default: the current directory)")
      ->type_name("DIR")
      ->check(nonEmptyValue("-o needs a directory"));
  app->add_option("--module", options->modulePath,
                  "the module to load, a path (default: pellmora.so beside this program)")
      ->type_name("FILE")
      ->check(nonEmptyValue("--module needs a file"));
  app->add_flag("--check", options->check,
                "report on each capture and convert nothing; exit 1 when one has a warning");
  app->add_flag("--strict", options->strict,
                "convert no capture that has a warning (nothing is written for it; exit 1)");
  app->add_flag("-q,--quiet", options->quiet, "print only warnings and errors");
  app->add_flag("--json", options->json, "print the reports as one JSON document");
  app->add_flag("--per-capture", options->perCapture,
                "write each capture's files into DIR/<capture name without extension>/");
  app->add_flag("--no-clobber", options->noClobber,
                "replace no existing motion file: such a capture is skipped (exit 1)");
  addWholeNumberOption(app, "-j,--jobs", &options->jobs, 1, HOST_MAX_JOBS,
                       "convert up to N captures at once, each in its own process (default: 1)")
      ->type_name("N");
  addWholeNumberOption(app, "--take", &options->take, 1, MAX_TAKE,
                       "convert only take N of each capture (a capture of several takes repeats "
                       "its sections; take N's files are <segment>.takeN.mot, take 1's "
                       "<segment>.mot)")
      ->type_name("N");
  app->add_flag("--fill-gaps", options->fillGaps,
                "fill frames the capture marks missing (values of 9999999) from the nearest "
                "good frames");
  app->add_flag("--list", options->list, "print the module's server table");
  app->add_option("CAPTURE", options->captures,
                  "HTR captures; a directory means each file in it ending in .htr in any letter "
                  "case, by name")
      ->type_name("");
}

}  // namespace

std::string hostHelp() {
  return commandHelp(HOST_COMMAND, describeOptions);
}

int parseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error) {
  if (!parseCommandOptions(HOST_COMMAND, describeOptions, argc, argv, options, error)) return 0;
  if (options->help || options->version) return 1;
  if (options->json && options->list) {
    *error = "--list prints the server table as text: not with --json";
    return 0;
  }
  if (options->captures.empty() && !options->list) {
    *error = "no capture given";
    return 0;
  }
  return 1;
}

bool hostJsonAsked(int argc, const char* const* argv) {
  for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

}  // namespace pellmora

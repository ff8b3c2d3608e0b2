#include "host/host_options.h"

#include "tools/cli/command_line.h"

namespace pellmora {
namespace {

const CommandDescription HOST_COMMAND = {"pellmora-host",
                                         "runs the Pellmora converter of a module on HTR captures",
                                         "pellmora-host [OPTIONS] CAPTURE.htr|DIR..."};

void describeOptions(CLI::App* app, HostOptions* options, std::string* jobs) {
  setUpCommandLine(app, HOST_COMMAND, &options->help, &options->version);
  app->add_option("-o,--out", options->outDir,
                  "where the motion files go (default: the current directory)")
      ->type_name("DIR");
  app->add_option("--module", options->modulePath,
                  "the module to load (default: pellmora.so beside this program)")
      ->type_name("FILE");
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
  app->add_option("-j,--jobs", *jobs,
                  "convert up to N captures at once, each in its own process (default: 1)")
      ->type_name("N");
  app->add_flag("--list", options->list, "print the module's server table");
  app->add_option("CAPTURE", options->captures,
                  "HTR captures; a directory means each *.htr and *.HTR file in it, by name")
      ->type_name("");
}

}  // namespace

std::string hostHelp() {
  HostOptions options;
  std::string jobs;
  CLI::App app;
  describeOptions(&app, &options, &jobs);
  std::string text = app.help();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text +
         "\n\nExit status: 0 when every capture converted (or, with --check, none has a warning);\n"
         "1 when one could not be read, was refused, failed or gave no motion file; 2 for\n"
         "usage errors, an output directory that cannot be written or a module that cannot\n"
         "be loaded.\n";
}

std::string hostVersion() {
  return versionText(HOST_COMMAND);
}

std::string hostUsageError(const std::string& reason) {
  return usageErrorText(HOST_COMMAND, reason);
}

int parseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error) {
  *options = HostOptions{};
  std::string jobs;
  CLI::App app;
  describeOptions(&app, options, &jobs);
  if (!parseCommandLine(&app, argc, argv, error)) return 0;
  if (options->help || options->version) return 1;
  if (app.count("--jobs") > 0 &&
      !parseWholeNumber(jobs, "--jobs", 1, HOST_MAX_JOBS, &options->jobs, error)) {
    return 0;
  }
  if (options->outDir.empty()) {
    *error = "-o needs a directory";
    return 0;
  }
  if (app.count("--module") > 0 && options->modulePath.empty()) {
    *error = "--module needs a file";
    return 0;
  }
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

}  // namespace pellmora

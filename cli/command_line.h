#pragma once

// The option style every Pellmora command shares, on top of CLI11: `-h`/`--help` print
// "NAME VERSION: purpose", the usage line, every option and the exit status; `--version`
// prints "NAME VERSION"; options take their value as `-o OUT`, `-oOUT`, `--out OUT` or
// `--out=OUT` (never `-o=OUT`); `--` ends the options; a usage error is one line
// "NAME: reason", the usage line and a pointer to `--help`, with exit status 2.

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

namespace pellmora {

struct CommandDescription {
  const char* name;     // e.g. "pellmora-plot"
  const char* purpose;  // one line, no final full stop
  const char* usage;    // the usage line after "usage: ", e.g. "pellmora-plot FILE.mot..."
  const char* exitStatus = nullptr;  // the help's closing paragraph, or null
};

// The project version the commands report.
const char* commandVersion();

// Sets `app` up in the shared style: the help text's first lines, and the `-h`/`--help`
// and `--version` flags, which set *help and *version (parsing never exits by itself).
void setUpCommandLine(CLI::App* app, const CommandDescription& command, bool* help, bool* version);

// A check of an option's value in our words: `why` returns "" for a value it takes (and
// may rewrite it), else the usage error's reason, which parseCommandLine reports as is.
CLI::Validator valueCheck(std::function<std::string(std::string&)> why);

// A check that refuses an empty value ("--out=", "-o ''"): the usage error names the
// option as the user spelled it, then `needs` ("--out needs a directory").
CLI::Validator nonEmptyValue(const std::string& needs);

// Adds the option `names` ("-j,--jobs") whose value is a whole number from `low` to
// `high`, stored into *value; any other value is a usage error "--jobs needs a whole
// number from LOW to HIGH, not 'TEXT'".
CLI::Option* addWholeNumberOption(CLI::App* app, const std::string& names, int* value, int low,
                                  int high, const std::string& description);

// Parses the arguments after the program name. Returns 1, or 0 with a one-line reason
// in `error`: "unknown option '-x'", "-o needs a value", "--out given twice", ...
// A value is only ever taken whole: an option given as `--out=` has an empty value.
int parseCommandLine(CLI::App* app, int argc, const char* const* argv, std::string* error);

// The whole-number value of an option, or 0 with "NAME needs a whole number from LOW to
// HIGH, not 'TEXT'" in `error`.
int parseWholeNumber(const std::string& text, const char* name, int low, int high, int* value,
                     std::string* error);

// "NAME VERSION\n".
std::string versionText(const CommandDescription& command);

// An option of the library's that a capture's findings advise (its name, with its value
// when it has one: "fill-gaps", "max-output", "take=N") as the commands' users give it:
// the converter's flag, with the Python keyword beside gap filling and the rows, the whole command
// for a take ("pellmora-host --take N"), the words the reports have always shown.
std::string commandAdviceOf(const std::string& option);

// "NAME: reason\nusage: ...\nTry 'NAME --help' for every option.\n".
std::string usageErrorText(const CommandDescription& command, const std::string& reason);

// What --help prints for `app`, set up for `command`: CLI11's listing, then the exit status.
std::string helpText(const CLI::App& app, const CommandDescription& command);

// Declares a command's own options on `app`, stored into *options when parsed.
template <typename Options>
using DescribeOptions = void (*)(CLI::App* app, Options* options);

// A command's --help text: the shared lines and the options `describe` declares.
template <typename Options>
std::string commandHelp(const CommandDescription& command, DescribeOptions<Options> describe) {
  Options unused{};
  CLI::App app;
  setUpCommandLine(&app, command, &unused.help, &unused.version);
  describe(&app, &unused);
  return helpText(app, command);
}

// Reads a command's arguments (after the program name) into a fresh *options: the shared
// `help` and `version` members and what `describe` declares. Returns as parseCommandLine.
template <typename Options>
int parseCommandOptions(const CommandDescription& command, DescribeOptions<Options> describe,
                        int argc, const char* const* argv, Options* options, std::string* error) {
  *options = Options{};
  CLI::App app;
  setUpCommandLine(&app, command, &options->help, &options->version);
  describe(&app, options);
  return parseCommandLine(&app, argc, argv, error);
}

}  // namespace pellmora

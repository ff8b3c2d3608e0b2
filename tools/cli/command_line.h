#pragma once

// The option style every Pellmora command shares, on top of CLI11: `-h`/`--help` print
// "NAME VERSION: purpose", the usage line and every option; `--version` prints
// "NAME VERSION"; options take their value as `-o OUT`, `-oOUT`, `--out OUT` or
// `--out=OUT`; `--` ends the options; a usage error is one line "NAME: reason", the usage
// line and a pointer to `--help`, with exit status 2.

#include <CLI/CLI.hpp>
#include <string>

namespace pellmora {

inline constexpr int EXIT_USAGE_ERROR = 2;

struct CommandDescription {
  const char* name;     // e.g. "pellmora-plot"
  const char* purpose;  // one line, no final full stop
  const char* usage;    // the usage line after "usage: ", e.g. "pellmora-plot FILE.mot..."
};

// The project version the commands report.
const char* commandVersion();

// Sets `app` up in the shared style: the help text's first lines, and the `-h`/`--help`
// and `--version` flags, which set *help and *version (parsing never exits by itself).
void setUpCommandLine(CLI::App* app, const CommandDescription& command, bool* help, bool* version);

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

// "NAME: reason\nusage: ...\nTry 'NAME --help' for every option.\n".
std::string usageErrorText(const CommandDescription& command, const std::string& reason);

}  // namespace pellmora

/*
 * Turns the command line of the converter host into a filled-in HostOptions, or into a one-line
 * reason why it cannot. One table of options serves both the help text and the parser, so an
 * option added there reaches both. Parsing runs in two passes. Values attached to --verify and
 * --reduce are first taken off, because the shared parser gives a flag no value, and the rest then
 * goes through that parser. Option texts which passed their checks are afterwards read again into
 * the conversion settings, where combinations of options can be refused as well.
 */
#include "host/host_options.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "pellmora/convert/conversion_options.h"

namespace pellmora {

const CommandDescription HOST_COMMAND = {
    "pellmora-host", "runs the Pellmora converter of a module on HTR and BVH captures",
    "pellmora-host [OPTIONS] CAPTURE.htr|CAPTURE.bvh|DIR...",
    "Exit status: 0 when every capture converted (or, with --check, none has a warning);\n"
    "1 when one could not be read, was refused, failed or gave no motion file, or when\n"
    "its motion files were written without keys (no-frame-count) or from a capture cut\n"
    "short (truncated), which are written all the same; 2 for usage errors, an output\n"
    "directory that cannot be written, captures that would write the same motion files\n"
    "or a module that cannot be loaded.\n"};

namespace {

// Is `text` a decimal number as a tolerance is written ("0.1", "2", ".5")?
bool isPlainNumber(const std::string& text) {
  // from_chars stops at the first character it cannot use, so the end pointer has to reach the end
  // of the text: "0.1" passes, while "0.1mm" stops at the "m" and does not.
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool pathExists(const std::string& path) {
  // The error_code overload keeps exists() from throwing; a path that cannot be examined then
  // counts as absent.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Binds each option to a field of `options`, which must therefore stay alive until parsing has
// finished. The value checks run during parsing, before anything is stored, and report through
// their returned string: empty means accepted, anything else is the message for the user.
void describeOptions(CLI::App* app, HostOptions* options) {
  app->add_option("-o,--out,--output", options->outDir,
                  "where the motion files go (default: the current directory)")
      ->type_name("DIR")
      ->check(nonEmptyValue("needs a directory"));
  app->add_option("--module", options->modulePath,
                  "the module to load, a path (default: pellmora.so beside this program)")
      ->type_name("FILE")
      ->check(nonEmptyValue("needs a file"));
  app->add_flag("--check", options->check,
                "report on each capture and convert nothing; exit 1 when one has a warning");
  app->add_flag("--strict", options->strict,
                "convert no capture that has a warning (nothing is written for it; exit 1)");
  app->add_flag("-q,--quiet", options->quiet, "print only warnings and errors");
  app->add_flag("--json", options->json, "print the reports as one JSON document");
  app->add_flag("--per-capture", options->perCapture,
                "write each capture's files into DIR/<capture name without extension>/");
  app->add_flag("--replace-across-captures", options->replaceAcrossCaptures,
                "let captures of this run that write the same motion files into DIR replace "
                "each other's, the later winning (without it such a run is refused)");
  app->add_flag("--no-clobber", options->noClobber,
                "replace no existing motion file: such a capture is skipped (exit 1)");
  // The size goes through a callback because the field holds a byte count and not the text typed.
  // The result of parseByteSize can be dropped here: the check attached below has already refused
  // any text it cannot read, and the field keeps its -1 when the option is absent.
  app->add_option_function<std::string>(
         "--max-output",
         [options](const std::string& text) { (void)parseByteSize(text, &options->maxOutput); },
         "convert no capture whose motion files would take more than SIZE bytes (K, M, G, T: "
         "powers of 1024); the check estimates it")
      ->type_name("SIZE")
      ->check(valueCheck([](const std::string& text) {
        // A scratch variable: the check only asks whether the text can be read, and the callback
        // stores the value.
        long long bytes = 0;
        return parseByteSize(text, &bytes) ? std::string()
                                           : "--max-output needs a size such as 500M";
      }));
  app->add_option_function<std::string>(
         "--max-capture",
         [options](const std::string& text) { (void)parseByteSize(text, &options->maxCapture); },
         "read a capture that is no regular file (a FIFO, pipe or device) up to SIZE bytes "
         "(default 4G) and never past the free space where it is copied; one that goes on "
         "fails")
      ->type_name("SIZE")
      ->check(valueCheck([](const std::string& text) {
        long long bytes = 0;
        return parseByteSize(text, &bytes) ? std::string()
                                           : "--max-capture needs a size such as 500M";
      }));
  addWholeNumberOption(app, "-j,--jobs", &options->jobs, 1, HOST_MAX_JOBS,
                       "convert up to N captures at once, each in its own process (default: 1)")
      ->type_name("N");
  // The low bound of 1 keeps 0 free to mean that no take was chosen and all are converted.
  addWholeNumberOption(app, "--take", &options->take, 1, MAX_TAKE,
                       "convert only take N of each capture (a capture of several takes repeats "
                       "its sections; take N's files are <segment>.takeN.mot, take 1's "
                       "<segment>.mot)")
      ->type_name("N");
  app->add_flag("--fill-gaps", options->fillGaps,
                "fill frames the capture marks missing (values of 9999999) from the nearest "
                "good frames");
  app->add_option("--key-rate", options->keyRate,
                  "keys per second: 25 (default), capture (its DataFrameRate) or a number")
      ->type_name("RATE")
      ->check(valueCheck([](std::string& text) {
        // Parsed into a throwaway ConversionOptions just to validate it, so a bad value is refused
        // while the command line is read. parseHostOptions parses the stored text again into the
        // real settings. The other conversion options with a text value follow the same pattern.
        ConversionOptions o;
        std::string why;
        return parseKeyRateOption(text, &o, &why) ? std::string() : "--" + why;
      }));
  app->add_option("--resample", options->resample,
                  "write RATE keys per second, each value taken from the capture at its time")
      ->type_name("RATE")
      ->check(valueCheck([](std::string& text) {
        ConversionOptions o;
        std::string why;
        return parseResampleOption(text, &o, &why) ? std::string() : "--" + why;
      }));
  app->add_flag("--unwrap", options->unwrap,
                "choose each key's heading, pitch and bank nearest the previous key's");
  app->add_option("--units", options->units,
                  "positions: capture (x 0.0001, default), metres, or times a number")
      ->type_name("UNITS")
      ->check(valueCheck([](std::string& text) {
        ConversionOptions o;
        std::string why;
        return parseUnitsOption(text, &o, &why) ? std::string() : "--" + why;
      }));
  app->add_flag("--with-base", options->withBase, "include each segment's base pose in its motion");
  // Registered as a plain flag. The "[=TOL]" is only shown in the help; parseHostOptions has
  // removed the tolerance before the parser sees the argument.
  app->add_flag("--reduce", options->reduce,
                "write the fewest keys that keep every joint within TOL of the capture at "
                "every frame: 0.5mm,0.05deg by default, or e.g. --reduce=1mm,0.1deg")
      ->type_name("[=TOL]");
  app->add_option("--up", options->up,
                  "y: turn a capture that declares Z up to Y up (each root's motion rotated "
                  "-90 degrees about X); capture (default): its axes as they are")
      ->type_name("AXIS")
      ->check(valueCheck([](std::string& text) {
        ConversionOptions o;
        std::string why;
        return parseUpOption(text, &o, &why) ? std::string() : "--" + why;
      }));
  app->add_option("--rows", options->rows,
                  "how rows pose: relative (default: a change from the base pose) or whole (each "
                  "row the segment's whole local transform); for --with-base, --verify")
      ->type_name("ROWS")
      ->check(valueCheck([](std::string& text) {
        ConversionOptions o;
        std::string why;
        return parseRowsOption(text, &o, &why) ? std::string() : "--" + why;
      }));
  // A plain flag like --reduce: its tolerance is split off beforehand and validated after parsing,
  // not by a check here.
  app->add_flag("--verify", options->verify,
                "read the motion files back and compare the skeleton they pose with the "
                "capture's; exit 1 when a joint is off by more than the motion files' text can "
                "cause there, plus TOLERANCE mm (default 0); with --check, the files already "
                "in the output directory")
      ->type_name("[=TOLERANCE]");
  app->add_flag("--list", options->list, "print the module's server table");
  app->add_option("CAPTURE", options->captures,
                  "HTR or BVH captures (a BVH one known by its first word, HIERARCHY); a "
                  "directory means each file in it ending in .htr or .bvh in any letter case, by "
                  "name; - is standard input")
      ->type_name("");
}

}  // namespace

std::string hostHelp() {
  return commandHelp(HOST_COMMAND, describeOptions);
}

// The steps depend on their order: attached values are split off, the shared parser fills
// `options`, the saved texts are put in, and only then are values converted and combinations
// judged. On a return of 0 `options` may be partly filled, so its contents should not be used.
int parseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error) {
  // "--verify=TOLERANCE": the flag and its optional value, which the shared option style
  // gives to no flag, taken apart before it reads the rest.
  std::vector<std::string> args(argv, argv + argc);
  // Kept in locals until the shared parser has succeeded, then copied into `options`.
  std::string tolerance;
  // Tells "--verify" from "--verify=": both leave the tolerance text empty, but the second asked
  // for a value and is refused further down.
  bool toleranceGiven = false;
  std::string reduceText;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string& arg = args[i];
    // Whatever follows "--" is an operand, so a capture named "--verify=1" is left whole.
    if (arg == "--") break;
    // "--verify 0.1" reads 0.1 as a capture: a number that names no file is a slip.
    if (arg == "--verify" && i + 1 < args.size() && isPlainNumber(args[i + 1]) &&
        !pathExists(args[i + 1])) {
      *error = "--verify takes its tolerance after '=', as --verify=" + args[i + 1] +
               ", and there is no capture '" + args[i + 1] + "'";
      return 0;
    }
    // rfind with position 0 tests for a prefix, and 9 is the length of "--reduce=". So
    // "--reduce=1mm,0.1deg" leaves "1mm,0.1deg" in reduceText and a bare "--reduce" for the
    // parser. An empty value after the "=" ends up meaning the default tolerance.
    if (arg.rfind("--reduce=", 0) == 0) {
      reduceText = arg.substr(9);
      arg = "--reduce";
    }
    // The same split, again with a prefix of 9 characters: "--verify=0.1" becomes "--verify" with
    // a tolerance of "0.1". When it is repeated, the last value counts.
    if (arg.rfind("--verify=", 0) == 0) {
      tolerance = arg.substr(9);
      toleranceGiven = true;
      arg = "--verify";
    }
  }
  // These pointers refer to the strings in `args`, which must not be changed or destroyed before
  // the parser returns. Arguments were rewritten in place and none added or removed, so `argc`
  // still matches.
  std::vector<const char*> spelled;
  spelled.reserve(args.size());
  for (const std::string& arg : args) spelled.push_back(arg.c_str());
  if (!parseCommandOptions(HOST_COMMAND, describeOptions, argc, spelled.data(), options, error))
    return 0;
  options->verifyText = tolerance;
  options->reduceText = reduceText;
  // Help and version requests succeed before the remaining checks, so "--help" alone does not fail
  // for want of a capture.
  if (options->help || options->version) return 1;
  if (options->json && options->list) {
    *error = "--list prints the server table as text: not with --json";
    return 0;
  }
  // An option left out has an empty text and is skipped, which leaves the conversion's own default
  // in force. The dashes are put in front of a failure reason so that it names the option as
  // typed.
  if (!options->keyRate.empty() &&
      !parseKeyRateOption(options->keyRate, &options->conversion, error)) {
    *error = "--" + *error;
    return 0;
  }
  if (!options->resample.empty() &&
      !parseResampleOption(options->resample, &options->conversion, error)) {
    *error = "--" + *error;
    return 0;
  }
  // Judged after both options have been read, so their order on the command line does not matter.
  if (options->conversion.resampleRate > 0.0 &&
      options->conversion.keyRateMode == KEY_RATE_NUMBER) {
    *error =
        "--resample takes the capture's own frame rate: not with --key-rate=" + options->keyRate;
    return 0;
  }
  if (!options->units.empty() && !parseUnitsOption(options->units, &options->conversion, error)) {
    *error = "--" + *error;
    return 0;
  }
  // The word "default" stands in for a missing tolerance, so a bare --reduce takes the same path
  // as one with a value.
  if (options->reduce &&
      !parseReduceOption(options->reduceText.empty() ? "default" : options->reduceText,
                         &options->conversion, error)) {
    *error = "--" + *error;
    return 0;
  }
  if (!options->up.empty() && !parseUpOption(options->up, &options->conversion, error)) {
    *error = "--" + *error;
    return 0;
  }
  if (!options->rows.empty() && !parseRowsOption(options->rows, &options->conversion, error)) {
    *error = "--" + *error;
    return 0;
  }
  // These two are plain switches with no text to parse, so they are copied straight across.
  options->conversion.unwrap = options->unwrap;
  options->conversion.withBase = options->withBase;
  if (options->verify) {
    if (toleranceGiven) {
      const std::string& t = options->verifyText;
      double millimetres = -1.0;
      const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), millimetres);
      // The isfinite test is needed because from_chars also reads "inf" and "nan", and a NaN would
      // slip past the comparison with 0. An empty text fails through `ec`.
      if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(millimetres) ||
          millimetres < 0.0) {
        *error =
            "--verify needs a tolerance in millimetres, a number of at least 0, not '" + t + "'";
        return 0;
      }
      options->verifyTolerance = millimetres;
    }
  }
  // --list needs no capture, since it prints the module's server table.
  if (options->captures.empty() && !options->list) {
    *error = "no capture given";
    return 0;
  }
  return 1;
}

// Splits the text into leading digits and a unit, then scales by shifting: "500M" gives 500 << 20,
// which is 524288000. `bytes` is written only on success, so a caller's default survives a refused
// text.
int parseByteSize(const std::string& text, long long* bytes) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // At most 15 digits, leading zeros included, keeps the number well inside a long long, so stoll
  // cannot throw. Having no digits also refuses a sign, as in "-5".
  if (digits == 0 || digits > 15) return 0;
  long long value = std::stoll(text.substr(0, digits));
  std::string unit = text.substr(digits);
  // Upper-cased first, so that "k", "KiB" and "kb" need no cases of their own.
  for (char& c : unit) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  int shift = 0;
  if (!unit.empty()) {
    const std::string units = "KMGT";
    const std::size_t at = units.find(unit[0]);
    const std::string rest = unit.substr(1);
    if (at == std::string::npos || !(rest.empty() || rest == "B" || rest == "IB")) return 0;
    // The position in "KMGT" gives the power of 1024: K is at 0 and shifts by 10, T is at 3 and
    // shifts by 40. A lone "B" is not in that list, so "500B" is refused.
    shift = 10 * static_cast<int>(at + 1);
  }
  // Tested before shifting, because the product could overflow. For T the limit is LLONG_MAX >>
  // 40, or 8388607: "8388607T" is accepted and "8388608T" is not.
  if (shift > 0 && value > (LLONG_MAX >> shift)) return 0;
  *bytes = value << shift;
  return 1;
}

std::string hostFlagOf(const std::string& option) {
  return "--" + option;
}

// Scans the raw arguments without the parser, so it still answers when parseHostOptions has failed
// and `options` cannot be relied on. Only the exact spelling "--json" counts.
bool hostJsonAsked(int argc, const char* const* argv) {
  for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

}  // namespace pellmora

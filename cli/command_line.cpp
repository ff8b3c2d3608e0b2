#include "cli/command_line.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pellmora/text/decimal.h"

namespace pellmora {

using text::parseWholeInt;

namespace {

// The name our value checks carry: a value they refuse is reported in their words.
const char* const VALUE_CHECK = "pellmora value check";
// Leads a refusal that starts with the option's name as the user spelled it.
constexpr std::string_view SPELLED_NAME = "\x1f";

// CLI11's help with our usage line in place of its generated one.
class UsageFormatter : public CLI::Formatter {
 public:
  explicit UsageFormatter(std::string usage) : usage_(std::move(usage)) {}
  std::string make_usage(const CLI::App* /*app*/, std::string /*name*/) const override {
    return "usage: " + usage_ + "\n";
  }
  // An optional value is written against its flag's name: "--verify[=TOLERANCE]".
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string text = CLI::Formatter::make_option_opts(option);
    if (text.rfind(" [=", 0) == 0) text.erase(0, 1);
    return text;
  }

 private:
  std::string usage_;
};

bool takesValue(const CLI::Option* option) {
  return !option->get_positional() && option->get_expected_max() != 0;
}

// The option CLI11 calls `name` ("--out"), or that answers to it ("-o", "--out").
const CLI::Option* optionNamed(const CLI::App* app, const std::string& name) {
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_name() == name || option->check_name(name)) return option;
  }
  return nullptr;
}

// The arguments that are options, that is those before a "--".
std::vector<std::string> optionWords(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    words.push_back(arg);
  }
  return words;
}

// True when `word` is an option rather than a value: "--anything", or "-x" where x is
// one of the command's short names ("-5" and "-" are values).
bool isOptionWord(const CLI::App* app, const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  return word[1] == '-' || optionNamed(app, word.substr(0, 2)) != nullptr;
}

// The name by which the user gave `option`: "-o" or "--out" rather than CLI11's own.
std::string spelledAs(const CLI::Option* option, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    for (const std::string& name : option->get_snames()) {
      if (word.size() >= 2 && word[0] == '-' && word[1] != '-' &&
          word.substr(1, name.size()) == name)
        return "-" + name;
    }
    for (const std::string& name : option->get_lnames()) {
      if (word == "--" + name || word.rfind("--" + name + "=", 0) == 0) return "--" + name;
    }
  }
  return option->get_name();
}

// Reads one option word as CLI11 does: "--name", "--name=value", or a cluster of short
// names "-qo" whose first value-taking option takes the rest of the word as its value.
// Sets *awaiting to the option that takes the next argument as its value ("-o",
// "--out", "-qo"), or null. Returns "" or the reason the word is a usage error.
std::string readOptionWord(const CLI::App* app, const std::string& word,
                           const CLI::Option** awaiting, std::string* spelled) {
  *awaiting = nullptr;
  if (word.rfind("--", 0) == 0) {
    if (word.find('=') != std::string::npos) return "";
    const CLI::Option* option = optionNamed(app, word);
    if (option != nullptr && takesValue(option)) *awaiting = option;
    *spelled = word;
    return "";
  }
  if (word.size() < 2 || word[0] != '-') return "";
  for (std::size_t i = 1; i < word.size(); ++i) {
    const std::string name = "-" + word.substr(i, 1);
    const CLI::Option* option = optionNamed(app, name);
    if (option == nullptr) return "";  // unknown: reported once CLI11 has parsed
    if (!takesValue(option)) continue;
    const std::string rest = word.substr(i + 1);
    if (rest.empty()) {
      *awaiting = option;
      *spelled = name;
    } else if (rest[0] == '=') {
      // "-o=o1" would mean a folder named "=o1": never what was meant.
      const std::vector<std::string> longNames = option->get_lnames();
      const std::string value = rest.size() > 1 ? rest.substr(1) : "VALUE";
      std::string why = word;
      why += ": a short option takes no '=': write ";
      why += name;
      why += " ";
      why += value;
      if (!longNames.empty()) why += " or --" + longNames[0] + "=" + value;
      return why;
    }
    return "";
  }
  return "";
}

// The arguments as CLI11 is to read them: "--out=" as "--out" and an empty value (CLI11
// would take the next argument), after refusing a value given to a flag.
int spellValuesOut(const CLI::App* app, int argc, const char* const* argv,
                   std::vector<std::string>* args, std::string* error) {
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    optionsEnded = optionsEnded || arg == "--";
    const std::size_t equals = arg.find('=');
    if (!optionsEnded && arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      const CLI::Option* option = optionNamed(app, arg.substr(0, equals));
      if (option != nullptr && !takesValue(option)) {
        *error = arg.substr(0, equals) + " takes no value";
        return 0;
      }
      if (equals == arg.size() - 1) {
        arg.pop_back();
        args->push_back(arg);
        args->emplace_back();
        continue;
      }
    }
    args->push_back(std::move(arg));
  }
  return 1;
}

// Refuses an option that takes a value but is given last, or followed by another option
// or by "--", and a short option given a value with '='.
int checkValuesPresent(const CLI::App* app, const std::vector<std::string>& words,
                       std::string* error) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const CLI::Option* awaiting = nullptr;
    std::string spelled;
    *error = readOptionWord(app, words[i], &awaiting, &spelled);
    if (!error->empty()) return 0;
    if (awaiting == nullptr) continue;
    // The empty value spelled out of "--out=" is a value too.
    if (i + 1 >= words.size() || isOptionWord(app, words[i + 1])) {
      *error = spelled + " needs a value";
      return 0;
    }
    ++i;  // its value
  }
  return 1;
}

// The reason one of our value checks gives for a value it refuses, or "".
std::string refusedValue(CLI::App* app, const std::vector<std::string>& words) {
  for (CLI::Option* option : app->get_options()) {
    CLI::Validator* check = nullptr;
    try {
      check = option->get_validator(VALUE_CHECK);
    } catch (const CLI::OptionNotFound&) {
      continue;
    }
    for (std::string value : option->results()) {
      std::string why = (*check)(value);
      if (why.rfind(SPELLED_NAME, 0) == 0)
        why = spelledAs(option, words) + " " + why.substr(SPELLED_NAME.size());
      if (!why.empty()) return why;
    }
  }
  return "";
}

// After the parse: arguments CLI11 did not take, and value options given twice.
int checkParsedArguments(const CLI::App* app, const std::vector<std::string>& words,
                         std::string* error) {
  for (const std::string& extra : app->remaining()) {
    if (extra == "--") continue;
    *error = extra.size() > 1 && extra[0] == '-' ? "unknown option '" + extra + "'"
                                                 : "unexpected argument '" + extra + "'";
    return 0;
  }
  for (const CLI::Option* option : app->get_options()) {
    if (takesValue(option) && option->count() > 1) {
      *error = spelledAs(option, words) + " given twice";
      return 0;
    }
  }
  return 1;
}

}  // namespace

const char* commandVersion() {
  return PELLMORA_VERSION;
}

void setUpCommandLine(CLI::App* app, const CommandDescription& command, bool* help, bool* version) {
  app->name(command.name);
  app->description(std::string(command.name) + " " + commandVersion() + ": " + command.purpose);
  app->formatter(std::make_shared<UsageFormatter>(command.usage));
  app->set_help_flag();  // ours below only records the wish: the caller decides
  app->add_flag("-h,--help", *help, "print this text and exit");
  app->add_flag("--version", *version, "print the version and exit");
  app->allow_extras();  // reported below as "unknown option", in our words
}

CLI::Validator valueCheck(std::function<std::string(std::string&)> why) {
  return CLI::Validator(std::move(why), "", VALUE_CHECK);
}

CLI::Validator nonEmptyValue(const std::string& needs) {
  return valueCheck([needs](const std::string& value) {
    return value.empty() ? std::string(SPELLED_NAME) + needs : std::string();
  });
}

CLI::Option* addWholeNumberOption(CLI::App* app, const std::string& names, int* value, int low,
                                  int high, const std::string& description) {
  CLI::Option* option = app->add_option(names, *value, description);
  const std::string name = option->get_name();
  option->transform(valueCheck([name, low, high](std::string& text) {
    int number = 0;
    std::string error;
    if (!parseWholeNumber(text, name.c_str(), low, high, &number, &error)) return error;
    text = std::to_string(number);  // CLI11 reads "010" as octal: hand it the number as read
    return std::string();
  }));
  return option;
}

int parseCommandLine(CLI::App* app, int argc, const char* const* argv, std::string* error) {
  error->clear();
  // A repeated option is reported below, in our words, rather than thrown by CLI11.
  for (CLI::Option* option : app->get_options()) {
    if (takesValue(option)) option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  std::vector<std::string> args;
  if (!spellValuesOut(app, argc, argv, &args, error)) return 0;
  const std::vector<std::string> words = optionWords(args);
  if (!checkValuesPresent(app, words, error)) return 0;
  std::vector<const char*> full;
  full.push_back(app->get_name().c_str());
  for (const std::string& arg : args) full.push_back(arg.c_str());
  try {
    app->parse(static_cast<int>(full.size()), full.data());
  } catch (const CLI::ValidationError& e) {
    const std::string why = refusedValue(app, words);
    *error = why.empty() ? e.what() : why;
    return 0;
  } catch (const CLI::ParseError& e) {
    // None is expected once the checks above passed: CLI11's own words, then.
    *error = e.what();
    return 0;
  }
  return checkParsedArguments(app, words, error);
}

int parseWholeNumber(const std::string& text, const char* name, int low, int high, int* value,
                     std::string* error) {
  std::int32_t number = 0;
  if (!parseWholeInt(text, &number) || number < low || number > high) {
    *error = std::string(name) + " needs a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not '" + text + "'";
    return 0;
  }
  *value = number;
  return 1;
}

std::string commandAdviceOf(const std::string& option) {
  if (option == "take=N") return "pellmora-host --take N";
  if (option == "fill-gaps") return "--fill-gaps (Python: fill_gaps=True)";
  if (option == "rows=whole") return "--rows=whole (Python: rows=\"whole\")";
  return "--" + option;
}

std::string versionText(const CommandDescription& command) {
  return std::string(command.name) + " " + commandVersion() + "\n";
}

std::string usageErrorText(const CommandDescription& command, const std::string& reason) {
  return std::string(command.name) + ": " + reason + "\nusage: " + command.usage + "\nTry '" +
         command.name + " --help' for every option.\n";
}

std::string helpText(const CLI::App& app, const CommandDescription& command) {
  std::string text = app.help();
  if (command.exitStatus == nullptr) return text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text + "\n\n" + command.exitStatus;
}

}  // namespace pellmora

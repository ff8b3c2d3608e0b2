#include "tools/cli/command_line.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "pellmora/text/decimal.h"

namespace pellmora {

using text::parseWholeInt;

namespace {

// CLI11's help with our usage line in place of its generated one.
class UsageFormatter : public CLI::Formatter {
 public:
  explicit UsageFormatter(std::string usage) : usage_(std::move(usage)) {}
  std::string make_usage(const CLI::App* /*app*/, std::string /*name*/) const override {
    return "usage: " + usage_ + "\n";
  }

 private:
  std::string usage_;
};

// The arguments that are options, that is those before a "--".
std::vector<std::string> optionWords(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    words.push_back(arg);
  }
  return words;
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

// The option CLI11 calls `name` ("--out"), or that answers to it ("-o", "--out").
const CLI::Option* optionNamed(const CLI::App* app, const std::string& name) {
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_name() == name || option->check_name(name)) return option;
  }
  return nullptr;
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

int parseCommandLine(CLI::App* app, int argc, const char* const* argv, std::string* error) {
  // A repeated option is reported below, in our words, rather than thrown by CLI11.
  for (CLI::Option* option : app->get_options()) {
    if (!option->get_positional() && option->get_expected_max() != 0)
      option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  std::vector<std::string> args;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    optionsEnded = optionsEnded || arg == "--";
    const std::size_t equals = arg.find('=');
    if (!optionsEnded && arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      const CLI::Option* option = optionNamed(app, arg.substr(0, equals));
      if (option != nullptr && option->get_expected_max() == 0) {
        *error = arg.substr(0, equals) + " takes no value";
        return 0;
      }
      // CLI11 takes the next argument for "--out="; the user gave an empty value.
      if (equals == arg.size() - 1) {
        arg.pop_back();
        args.push_back(arg);
        args.emplace_back();
        continue;
      }
    }
    args.push_back(std::move(arg));
  }
  const std::vector<std::string> words = optionWords(args);
  // An option given last, or followed by another option, has no value.
  for (std::size_t i = 0; i < words.size(); ++i) {
    const CLI::Option* option = optionNamed(app, words[i]);
    if (option == nullptr || option->get_positional() || option->get_expected_max() == 0) continue;
    const bool nextIsOption = i + 1 < words.size() && words[i + 1].size() > 1 &&
                              words[i + 1][0] == '-' &&
                              (words[i + 1][1] == '-' || optionNamed(app, words[i + 1]) != nullptr);
    if (i + 1 >= args.size() || nextIsOption) {
      *error = words[i] + " needs a value";
      return 0;
    }
    ++i;  // its value
  }
  std::vector<const char*> full;
  full.push_back(app->get_name().c_str());
  for (const std::string& arg : args) full.push_back(arg.c_str());
  try {
    app->parse(static_cast<int>(full.size()), full.data());
  } catch (const CLI::ArgumentMismatch& e) {
    // "--out: 1 required TEXT missing": the option's value is absent.
    const std::string what = e.what();
    const CLI::Option* option = optionNamed(app, what.substr(0, what.find(':')));
    const bool missing = what.find(" missing") != std::string::npos;
    *error = option != nullptr && missing ? spelledAs(option, words) + " needs a value" : what;
    return 0;
  } catch (const CLI::ParseError& e) {
    *error = e.what();
    return 0;
  }
  for (const std::string& extra : app->remaining()) {
    if (extra == "--") continue;
    *error = extra.size() > 1 && extra[0] == '-' ? "unknown option '" + extra + "'"
                                                 : "unexpected argument '" + extra + "'";
    return 0;
  }
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_positional() || option->get_expected_max() == 0) continue;
    if (option->count() > 1) {
      *error = spelledAs(option, words) + " given twice";
      return 0;
    }
  }
  return 1;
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

std::string versionText(const CommandDescription& command) {
  return std::string(command.name) + " " + commandVersion() + "\n";
}

std::string usageErrorText(const CommandDescription& command, const std::string& reason) {
  return std::string(command.name) + ": " + reason + "\nusage: " + command.usage + "\nTry '" +
         command.name + " --help' for every option.\n";
}

}  // namespace pellmora

#include "tools/view/view_options.h"

#include <filesystem>

namespace pellmora {

int parseViewOptions(const std::vector<std::string>& args, ViewOptions* options,
                     std::string* error) {
  *options = ViewOptions{};
  error->clear();
  std::vector<std::string> positional;
  bool outputGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options->help = true;
      return 1;
    }
    if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = arg + " needs a file name";
        return 0;
      }
      if (outputGiven) {
        *error = "-o is given twice";
        return 0;
      }
      outputGiven = true;
      options->output = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + arg;
      return 0;
    } else {
      positional.push_back(arg);
    }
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

}  // namespace pellmora

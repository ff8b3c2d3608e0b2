#pragma once

// The command line of pellmora-view, in the option style every Pellmora
// command shares:
//   pellmora-view CAPTURE.htr [MOTION_DIR] [-o OUT.html]
//   pellmora-view --version | --help

#include <string>
#include <vector>

namespace pellmora {

struct ViewOptions {
  std::string capture;
  std::string motionDir;
  // The page to write; by default the capture's file name with ".html" in
  // place of its extension, in the current directory.
  std::string output;
  bool help = false;
  bool version = false;
};

// What --help prints: the name, version and purpose, the usage line and every option.
std::string viewHelp();

// What --version prints.
std::string viewVersion();

// A usage error's text for standard error: the reason, the usage line and a
// pointer to --help.
std::string viewUsageError(const std::string& reason);

// Reads the arguments after the program name. Returns 1, or 0 with `error`
// set for a usage error.
int parseViewOptions(const std::vector<std::string>& args, ViewOptions* options,
                     std::string* error);

// True when the page to write is the capture itself (the same file by any
// name): writing it would replace the capture with the page.
bool viewOutputIsCapture(const ViewOptions& options);

}  // namespace pellmora

#pragma once

// The command line of pellmora-view:
//   pellmora-view CAPTURE.htr [MOTION_DIR] [-o OUT.html]
//   pellmora-view --help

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
};

inline constexpr const char* VIEW_USAGE =
    "usage: pellmora-view CAPTURE.htr [MOTION_DIR] [-o OUT.html]\n"
    "Writes one self-contained HTML page that draws the capture's skeleton and, with\n"
    "MOTION_DIR, the skeleton its motion files drive, for every frame.\n";

// Reads the arguments after the program name. Returns 1, or 0 with `error`
// set for a usage error.
int parseViewOptions(const std::vector<std::string>& args, ViewOptions* options,
                     std::string* error);

}  // namespace pellmora

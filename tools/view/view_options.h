#pragma once

// The command line of pellmora-view, in the option style every Pellmora
// command shares:
//   pellmora-view CAPTURE.htr [MOTION_DIR] [--take N] [--rows=relative|whole] [--resample RATE]
//                 [-o OUT.html]
//   (the usage line leaves --rows to the option list)
//   pellmora-view --version | --help

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace pellmora {

// pellmora-view's name, purpose, usage line and exit status.
extern const CommandDescription VIEW_COMMAND;

struct ViewOptions {
  std::string capture;
  std::string motionDir;
  // The page to write; by default the capture's file name with ".html" in
  // place of its extension, in the current directory.
  std::string output;
  // The take to show, from 1; 0: take 1, or the take MOTION_DIR holds files of.
  int take = 0;
  // How the rows pose (POSE_ROWS_RELATIVE or POSE_ROWS_WHOLE, pose.h), as given and as read.
  std::string rowsText;
  int rows = 0;
  // --resample RATE as given, and its rate (0: the files hold one key per frame).
  std::string resample;
  double resampleRate = 0.0;
  std::vector<std::string> arguments;  // the arguments that are not options, as given
  bool help = false;
  bool version = false;
};

// What --help prints: the name, version and purpose, the usage line, every option and
// the exit status.
std::string viewHelp();

// Reads the arguments after the program name. Returns 1, or 0 with `error`
// set for a usage error.
int parseViewOptions(const std::vector<std::string>& args, ViewOptions* options,
                     std::string* error);

// True when the page to write is the capture itself (the same file by any
// name): writing it would replace the capture with the page.
bool viewOutputIsCapture(const ViewOptions& options);

}  // namespace pellmora

#pragma once

// The command line of pellmora-view, in the option style every Pellmora
// command shares:
//   pellmora-view CAPTURE.htr [MOTION_DIR] [--take N] [--rows=relative|whole] [--resample RATE]
//                 [--reduce[=TOL]] [-o OUT.html]
//   (the usage line leaves --rows to the option list)
//   pellmora-view --version | --help

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "pellmora/convert/conversion_options.h"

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
  // --rows, --resample RATE and --reduce[=TOL] as given (reduceText: after '=').
  std::string rowsText;
  std::string resample;
  bool reduce = false;
  std::string reduceText;
  // The options the motion files were written with, as read from those: rows, resampleRate
  // (0: one key per frame) and reduce with its tolerance.
  ConversionOptions written;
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

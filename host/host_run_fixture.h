#pragma once

// Runs the built host as a command for the host's tests, with standard output and error
// kept apart.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pellmora/testing/test_files.h"

namespace pellmora::testing {

// What one run of the host gave.
struct HostRun {
  int status;
  std::string out;
  std::string err;
};

// `text` quoted for the shell, single quotes and all.
inline std::string shellQuoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `sh -c "PREFIX HOST --module M ARGUMENTS SUFFIX"` with the built host and module
// (unless `host` or `arguments` name others), its outputs in files of `scratch`.
inline HostRun runHost(const ScratchDir& scratch, const std::string& arguments,
                       const std::string& prefix = "", const std::string& suffix = "",
                       const std::string& host = PELLMORA_HOST_PATH) {
  const std::string out = scratch.path("host-stdout");
  const std::string err = scratch.path("host-stderr");
  const std::string module = arguments.find("--module ") == std::string::npos
                                 ? " --module " + shellQuoted(PELLMORA_MODULE_PATH)
                                 : std::string();
  const std::string command = prefix + " " + shellQuoted(host) + module + " " + arguments + " " +
                              suffix + " >" + shellQuoted(out) + " 2>" + shellQuoted(err);
  const int status = std::system(command.c_str());
  HostRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  (void)std::remove(out.c_str());
  (void)std::remove(err.c_str());
  return run;
}

}  // namespace pellmora::testing

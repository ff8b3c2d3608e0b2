#include "tools/cli/command_shell.h"

#include <cstdio>
#include <exception>
#include <new>

#include "pellmora/file/output_file.h"

namespace pellmora {

void complain(const CommandDescription& command, const std::string& message) {
  (void)std::fputs((std::string(command.name) + ": " + message + "\n").c_str(), stderr);
}

bool writeStandardOutput(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

bool writeWholeFile(const std::string& path, const std::string& text) {
  OutputFile file;
  return outputFileOpen(&file, path.c_str()) == 1 &&
         outputFileAppend(&file, text.data(), text.size()) == 1 && outputFileCommit(&file) == 1;
}

int writeResult(const CommandDescription& command, const std::string& path,
                const std::string& text) {
  if (path.empty() ? writeStandardOutput(text) : writeWholeFile(path, text)) return EXIT_OK;
  complain(command, "cannot write " + (path.empty() ? "to standard output" : path));
  return EXIT_FAILED;
}

int usageError(const CommandDescription& command, const std::string& reason) {
  (void)std::fputs(usageErrorText(command, reason).c_str(), stderr);
  return EXIT_USAGE_ERROR;
}

int printHelpOrVersion(const CommandDescription& command, bool help, const std::string& helpText) {
  return writeStandardOutput(help ? helpText : versionText(command)) ? EXIT_OK : EXIT_FAILED;
}

int runGuarded(const CommandDescription& command, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    complain(command, "out of memory");
  } catch (const std::exception& e) {
    complain(command, e.what());
  }
  return EXIT_FAILED;
}

}  // namespace pellmora

#pragma once

// Small file helpers for the converter's tests: whole-file reads and writes,
// directory listings, and a locale with a decimal comma.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "pellmora/testing/scratch_dir.h"

namespace pellmora::testing {

// The directory's path, and the same with a trailing separator as the
// directory service answers it.
inline std::string dirOf(const ScratchDir& scratch) {
  return scratch.dir().string();
}
inline std::string prefixOf(const ScratchDir& scratch) {
  return scratch.dir().string() + "/";
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Names of the entries of `path`, sorted; none when it cannot be listed.
inline std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pellmora::testing

#include <clocale>
#include <string_view>

namespace pellmora::testing {

// True when LC_NUMERIC can be set to `name` and its decimal mark is a comma;
// LC_NUMERIC is restored either way.
inline bool isCommaLocale(const char* name) {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = current ? current : "C";
  bool comma = false;
  if (std::setlocale(LC_NUMERIC, name))
    comma = std::string_view(std::localeconv()->decimal_point) == ",";
  (void)std::setlocale(LC_NUMERIC, saved.c_str());  // the name it gave back
  return comma;
}

// Returns the name of a locale whose decimal mark is a comma, or "" when none
// can be had. When the system has none installed, compiles one into
// `scratchDir` with localedef and points LOCPATH there.
inline std::string commaLocale(const std::string& scratchDir) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (isCommaLocale(name)) return name;
  }
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + scratchDir + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return "";
  ::setenv("LOCPATH", scratchDir.c_str(), 1);
  if (isCommaLocale("de_DE.UTF-8")) return "de_DE.UTF-8";
  ::unsetenv("LOCPATH");
  return "";
}

}  // namespace pellmora::testing

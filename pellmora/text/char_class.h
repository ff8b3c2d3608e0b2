#pragma once

// Character classes of the "C" locale, whatever locale the process has set:
// file formats must not change when a host picks another one.

#include <cstddef>
#include <string_view>

namespace pellmora::text {

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// White space as isspace gives it in the "C" locale.
constexpr bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whole words equal but for the case of ASCII letters.
constexpr bool equalsIgnoringCase(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (asciiUpper(text[i]) != asciiUpper(name[i])) return false;
  }
  return true;
}

}  // namespace pellmora::text

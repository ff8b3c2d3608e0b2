/*
 * Turns std::to_chars's shortest round-trip output into an end-or-null result.
 */
#include "pellmora/text/shortest_format.h"

#include <charconv>
#include <system_error>

namespace pellmora::text {

char* formatShortest(char* first, char* last, double value) {
  // Passing no format lets to_chars pick the shorter of fixed and exponent notation, fixed on a
  // tie.
  const auto result = std::to_chars(first, last, value);
  return result.ec == std::errc() ? result.ptr : nullptr;
}

}  // namespace pellmora::text

#include "pellmora/text/c_number.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "pellmora/text/char_class.h"
#include "pellmora/text/decimal.h"

namespace pellmora::text {

namespace {

// Parses an unsigned number (no sign) at p, as from_chars would, with the
// out-of-range results of strtod. `*found` tells whether any number text
// was there, which decides whether a sign before it counts.
double parseUnsigned(const char* p, const char* end, bool* found) {
  *found = true;
  const bool hex = end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                   (end - p >= 3 && (isHexDigit(p[2]) || p[2] == '.'));
  const char* digits = hex ? p + 2 : p;
  if (!hex && digits < end && (*digits == '+' || *digits == '-')) {  // "+-1"
    *found = false;
    return 0.0;
  }
  if (!hex) {
    const char* stop = digits;
    const double value = parseUnsignedReal(digits, end, &stop);
    *found = stop != digits;
    return value;
  }
  double value = 0.0;
  const auto r = std::from_chars(digits, end, value, std::chars_format::hex);
  if (r.ec == std::errc::result_out_of_range) {
    return magnitudeAboveOne(digits, r.ptr, true) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (r.ec != std::errc()) return 0.0;  // "0x." still reads the "0" before the x
  return value;
}

}  // namespace

int32_t parseCInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (isCSpace(*p)) ++p;
  return parseSaturatingInt(p, p + std::strlen(p));
}

double parseCDouble(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  while (isCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  bool found = false;
  const double value = parseUnsigned(p, p + std::strlen(p), &found);
  if (!found) return 0.0;  // no conversion: the sign is not part of a number
  return negative ? -value : value;
}

char* formatCDouble(char* first, char* last, double value) {
  const auto r = std::to_chars(first, last, value, std::chars_format::general, 6);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

char* formatCInt(char* first, char* last, int32_t value) {
  const auto r = std::to_chars(first, last, value);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

}  // namespace pellmora::text

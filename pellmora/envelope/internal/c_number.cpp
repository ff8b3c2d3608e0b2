#include "pellmora/envelope/internal/c_number.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace pellmora::envelope_internal {

namespace {

bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// For a number text that the double range cannot hold: true when it is too
// large, false when too small. Only the place of the first nonzero digit and
// the exponent matter, which is all that separates 1e400 from 1e-400.
bool magnitudeAboveOne(const char* p, const char* end, bool hex) {
  long long integerDigits = 0;
  long long firstInInteger = -1;  // index of the first nonzero integer digit
  long long fractionZeros = 0;    // zeros after the point before a nonzero digit
  bool nonzeroInFraction = false;
  for (; p < end && (hex ? isHexDigit(*p) : isDigit(*p)); ++p, ++integerDigits) {
    if (firstInInteger < 0 && *p != '0') firstInInteger = integerDigits;
  }
  if (p < end && *p == '.') {
    for (++p; p < end && (hex ? isHexDigit(*p) : isDigit(*p)); ++p) {
      if (*p != '0') nonzeroInFraction = true;
      if (!nonzeroInFraction) ++fractionZeros;
    }
  }
  // The number is about base^lead times the exponent's power.
  long long lead = 0;
  if (firstInInteger >= 0) {
    lead = integerDigits - 1 - firstInInteger;
  } else if (nonzeroInFraction) {
    lead = -(fractionZeros + 1);
  }
  long long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P')) {
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < end && isDigit(*p); ++p) {
      if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  // A hex digit is four binary places; the 'p' exponent counts binary places.
  return (hex ? lead * 4 : lead) + exponent > 0;
}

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
  double value = 0.0;
  const auto r = std::from_chars(digits, end, value,
                                 hex ? std::chars_format::hex : std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    return magnitudeAboveOne(digits, r.ptr, hex) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (r.ec != std::errc()) {
    *found = hex;  // "0x." still reads the "0" before the x
    return 0.0;
  }
  return value;
}

}  // namespace

int32_t parseCInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (isCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long magnitude = 0;
  constexpr long long kLimit = 2147483648LL;  // one past INT32_MAX, for INT32_MIN
  for (; isDigit(*p); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return magnitude > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(magnitude);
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

}  // namespace pellmora::envelope_internal

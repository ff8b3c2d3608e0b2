#pragma once

// Locale-free number parsing shared by every text format: the saturating
// integer, the whole-word integer and the correctly rounded real.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

#include "pellmora/text/char_class.h"

namespace pellmora::text {

// Reads an optional '+' or '-' and the decimal digits after it at the start
// of [first, last); 0 when no digit follows the sign. Values beyond the
// int32 range saturate to its ends by their sign. This is the capture
// format's own rule for its numbers; a word that must be a number as a
// whole is read by parseWholeInt.
[[nodiscard]] inline std::int32_t parseSaturatingInt(const char* first, const char* last) {
  const char* p = first;
  bool negative = false;
  if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == last || !isDigit(*p)) return 0;
  std::uint32_t magnitude = 0;
  const auto result = std::from_chars(p, last, magnitude);
  const std::uint32_t limit = negative ? 0x80000000u : 0x7fffffffu;
  if (result.ec == std::errc::result_out_of_range || magnitude > limit) magnitude = limit;
  if (negative)
    return magnitude == 0x80000000u ? std::numeric_limits<std::int32_t>::min()
                                    : -static_cast<std::int32_t>(magnitude);
  return static_cast<std::int32_t>(magnitude);
}

// Reads the decimal number without sign at the start of [first, last) the
// way std::from_chars does in general format (digits, an optional fraction
// and exponent; also "inf" and "nan"), correctly rounded. Beyond the double
// range the result is infinity, below it 0, as strtod gives. Returns the end
// of the number in `*stop`, or `first` when there is none (then 0).
// The common form "digits[.digits]" takes a short route that gives the same
// value.
[[nodiscard]] inline double parseUnsignedReal(const char* first, const char* last,
                                              const char** stop);

namespace detail {

// Powers of ten that doubles hold exactly.
inline constexpr double EXACT_POWERS_OF_TEN[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common plain form "digits[.digits]" without exponent: when the digits
// as an integer m fit in 53 bits and there are at most 22 after the point,
// m / 10^k is one correctly rounded division of two exact doubles, so it is
// the correctly rounded value. Returns false when that does not apply.
[[nodiscard]] inline bool parsePlainDecimal(const char* p, const char* end, double* value,
                                            const char** stop) {
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fractionDigits = 0;
  for (; p < end && isDigit(*p); ++p, ++digits)
    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  if (p < end && *p == '.') {
    for (++p; p < end && isDigit(*p); ++p, ++digits, ++fractionDigits) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
  }
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) return false;  // may start an exponent
  if (digits > 19 || mantissa > (std::uint64_t{1} << 53) || fractionDigits > 22) return false;
  *value = static_cast<double>(mantissa) / EXACT_POWERS_OF_TEN[fractionDigits];
  *stop = p;
  return true;
}

// The full parse behind parseUnsignedReal.
[[nodiscard]] double parseUnsignedRealInFull(const char* first, const char* last,
                                             const char** stop);

}  // namespace detail

// Inline so that the short route costs no call in the scanner's loop.
inline double parseUnsignedReal(const char* first, const char* last, const char** stop) {
  double value = 0.0;
  if (detail::parsePlainDecimal(first, last, &value, stop)) return value;
  return detail::parseUnsignedRealInFull(first, last, stop);
}

// Reads the whole of `word` as one finite real: an optional '+' or '-', then
// the decimal form std::from_chars reads. False, with `*value` unspecified,
// for anything else: other words around the number, two signs, hexadecimal,
// inf and nan, or a value beyond the double range.
[[nodiscard]] inline bool parseWholeReal(std::string_view word, double* value) {
  if (word.size() >= 2 && word.front() == '+' && word[1] != '-') word.remove_prefix(1);
  const char* const end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

// Reads the whole of `word` as one decimal integer that int32 holds: an
// optional '+' or '-', then one or more digits (leading zeros allowed), and
// nothing else. Returns true and stores the value in `*out`; returns false,
// leaving `*out` untouched, for anything else: an empty word, a sign alone or
// doubled, blanks or other characters anywhere, and values beyond the int32
// range (an overflow is a failure, never a saturation or a wrap).
[[nodiscard]] bool parseWholeInt(std::string_view word, std::int32_t* out);

// For number text that the double range cannot hold: true when it is too
// large, false when too small. [first, last) is the matched number without
// its sign, decimal or (with `hex`) hexadecimal without the "0x".
[[nodiscard]] bool magnitudeAboveOne(const char* first, const char* last, bool hex);

}  // namespace pellmora::text

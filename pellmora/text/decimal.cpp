#include "pellmora/text/decimal.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "pellmora/text/char_class.h"

namespace pellmora::text {
namespace {

// Powers of ten that doubles hold exactly.
constexpr double EXACT_POWERS_OF_TEN[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common plain form "digits[.digits]" without exponent: when the digits
// as an integer m fit in 53 bits and there are at most 22 after the point,
// m / 10^k is one correctly rounded division of two exact doubles, so it is
// the correctly rounded value. Returns false when that does not apply.
bool parsePlainDecimal(const char* p, const char* end, double* value, const char** stop) {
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

}  // namespace

std::int32_t parseSaturatingInt(const char* first, const char* last) {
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

double parseUnsignedReal(const char* first, const char* last, const char** stop) {
  double value = 0.0;
  if (parsePlainDecimal(first, last, &value, stop)) return value;
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    *stop = result.ptr;
    return magnitudeAboveOne(first, result.ptr, false) ? std::numeric_limits<double>::infinity()
                                                       : 0.0;
  }
  if (result.ec != std::errc()) {
    *stop = first;
    return 0.0;
  }
  *stop = result.ptr;
  return value;
}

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

}  // namespace pellmora::text

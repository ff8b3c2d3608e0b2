#include "pellmora/htr/htr_numbers.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "pellmora/geom/narrow.h"

namespace pellmora {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decides, for a decimal number that overflowed or underflowed the double
// range, whether its magnitude is large: the decimal exponent of its leading
// digit is positive. `p`..`end` is the matched number without its sign.
bool magnitudeIsLarge(const char* p, const char* end) {
  std::int64_t leading = 0;  // decimal exponent of the first non-zero digit, plus one
  bool seenNonZero = false;
  bool afterPoint = false;
  for (; p < end && (isDigit(*p) || *p == '.'); ++p) {
    if (*p == '.') {
      afterPoint = true;
    } else if (!seenNonZero && *p == '0') {
      if (afterPoint) --leading;
    } else if (!seenNonZero) {
      seenNonZero = true;
      if (!afterPoint) ++leading;
    } else if (!afterPoint) {
      ++leading;
    }
  }
  std::int64_t exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < end && isDigit(*p); ++p) {
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return leading + exponent > 0;
}

// Powers of ten that doubles hold exactly.
constexpr double EXACT_POWERS_OF_TEN[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common plain form "digits[.digits]" without exponent: when the digits
// as an integer m fit in 53 bits and there are at most 22 after the point,
// m / 10^k is one correctly rounded division of two exact doubles, so it is
// the correctly rounded value. Returns false when that does not apply.
bool parsePlainDecimal(const char* p, const char* end, double* value) {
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
  if (p < end && (*p == 'e' || *p == 'E')) return false;  // may start an exponent
  if (digits > 19 || mantissa > (std::uint64_t{1} << 53) || fractionDigits > 22) return false;
  *value = static_cast<double>(mantissa) / EXACT_POWERS_OF_TEN[fractionDigits];
  return true;
}

}  // namespace

int htrIntegerValue(std::string_view word) {
  const char* p = word.data();
  const char* end = p + word.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !isDigit(*p)) return 0;
  std::uint32_t magnitude = 0;
  const auto result = std::from_chars(p, end, magnitude);
  const std::uint32_t limit = negative ? 0x80000000u : 0x7fffffffu;
  if (result.ec == std::errc::result_out_of_range || magnitude > limit) magnitude = limit;
  if (negative)
    return magnitude == 0x80000000u ? std::numeric_limits<int>::min()
                                    : -static_cast<int>(magnitude);
  return static_cast<int>(magnitude);
}

float htrRealValue(std::string_view word) {
  const char* p = word.data();
  const char* end = p + word.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Only decimal text: a digit, or a point followed by a digit.
  if (p == end || !(isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])))) return 0.0f;
  double value = 0.0;
  if (parsePlainDecimal(p, end, &value)) {
    const float rounded = narrowToFloat(value);
    return negative ? -rounded : rounded;
  }
  const auto result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = magnitudeIsLarge(p, result.ptr) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  const float rounded = narrowToFloat(value);
  return negative ? -rounded : rounded;
}

}  // namespace pellmora

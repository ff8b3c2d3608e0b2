#include "pellmora/text/decimal.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "pellmora/text/char_class.h"

namespace pellmora::text {
namespace detail {

double parseUnsignedRealInFull(const char* first, const char* last, const char** stop) {
  double value = 0.0;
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

}  // namespace detail

bool parseWholeInt(std::string_view word, std::int32_t* out) {
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  // from_chars would take a second '-' for an unsigned type's digits: only
  // a digit may follow the sign.
  if (word.empty() || !isDigit(word.front())) return false;
  const char* const end = word.data() + word.size();
  std::uint32_t magnitude = 0;
  const auto result = std::from_chars(word.data(), end, magnitude);
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (magnitude > (negative ? 0x80000000u : 0x7fffffffu)) return false;
  // Modular, as C++20 defines it: 0x80000000 becomes INT32_MIN.
  *out = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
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

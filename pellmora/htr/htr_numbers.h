#pragma once

// Locale-free number conversions of the HTR scanner. Both read the longest
// prefix of a word that is decimal text: an optional '+' or '-', then digits
// (and for reals a fraction and an exponent). No hexadecimal, no "inf" or
// "nan"; a word without such a prefix reads as 0.

#include <string_view>

namespace pellmora {

// Returns the integer value of the longest decimal-integer prefix of `word`,
// or 0 when there is none. A value beyond the 32-bit range saturates to
// INT32_MAX or INT32_MIN by its sign, so an oversized frame number or frame
// count stays out of range instead of wrapping into range.
int htrIntegerValue(std::string_view word);

// Returns the real value of the longest decimal floating-point prefix of
// `word` (0 when there is none): parsed as the correctly rounded double, then
// rounded to the nearest float. Rounding twice differs from a direct float
// parse at midpoints. Beyond the double range the result is +-infinity, below
// it +-0, as correct rounding gives.
float htrRealValue(std::string_view word);

}  // namespace pellmora

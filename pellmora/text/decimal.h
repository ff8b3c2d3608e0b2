#pragma once

// Locale-free number parsing shared by every text format: the saturating
// integer and the correctly rounded real.

#include <cstdint>

namespace pellmora::text {

// Reads an optional '+' or '-' and the decimal digits after it at the start
// of [first, last); 0 when no digit follows the sign. Values beyond the
// int32 range saturate to its ends by their sign.
std::int32_t parseSaturatingInt(const char* first, const char* last);

// Reads the decimal number without sign at the start of [first, last) the
// way std::from_chars does in general format (digits, an optional fraction
// and exponent; also "inf" and "nan"), correctly rounded. Beyond the double
// range the result is infinity, below it 0, as strtod gives. Returns the end
// of the number in `*stop`, or `first` when there is none (then 0).
// The common form "digits[.digits]" takes a short route that gives the same
// value.
double parseUnsignedReal(const char* first, const char* last, const char** stop);

// For number text that the double range cannot hold: true when it is too
// large, false when too small. [first, last) is the matched number without
// its sign, decimal or (with `hex`) hexadecimal without the "0x".
bool magnitudeAboveOne(const char* first, const char* last, bool hex);

}  // namespace pellmora::text

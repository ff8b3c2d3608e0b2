#pragma once

#include <cstdint>

// Number text the way the C library reads and prints it in the "C" locale,
// whatever locale the process has set: envelope files must not change when a
// host picks a comma decimal mark.
namespace pellmora::text {

// Reads the decimal integer at the start of `text` by the atoi rules: leading
// white space (blank, \t, \n, \v, \f, \r) skipped, an optional '+' or '-',
// then the leading digits; 0 when there are none. Values beyond the int32
// range saturate to its ends (atoi leaves them undefined). Null gives 0.
[[nodiscard]] int32_t parseCInt(const char* text);

// Reads the floating-point number at the start of `text` by the atof rules:
// leading white space, an optional sign, then a decimal number with optional
// exponent, a hexadecimal one ("0x1.8p3"), "inf"/"infinity" or "nan"/"nan(...)"
// in any case; 0 when the text does not begin with a number. Magnitudes beyond
// the double range give infinity, ones below it give zero, both signed as
// written. Null gives 0.
[[nodiscard]] double parseCDouble(const char* text);

// Writes `value` as printf's "%g" does (six significant digits, "1e+06",
// "-0", "inf", "-nan") into [first, last); returns the end of the text, or
// null when it does not fit (the text of the other formatters here too:
// nothing is written at or past `last`, nothing is NUL-terminated, and after
// a failure the bytes of [first, last) are unspecified).
[[nodiscard]] char* formatCDouble(char* first, char* last, double value);

// Writes `value` as printf's "%d" does; returns the end, or null when it does
// not fit.
[[nodiscard]] char* formatCInt(char* first, char* last, int32_t value);

}  // namespace pellmora::text

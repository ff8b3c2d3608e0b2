#pragma once

// "%f" without the locale: a double in fixed notation with six decimals, the
// exact binary value rounded half to even, as printf and std::to_chars print it.

namespace pellmora::text {

// Writes `value` as "%f" into [first, last) and returns the end of the text,
// or null when it does not fit; nothing is written at or past `last`, and
// after a failure the bytes of [first, last) are unspecified. Magnitudes
// below 2^43 take an integer route; larger ones, infinities and NaN go
// through std::to_chars, which gives the same text more slowly.
[[nodiscard]] char* formatFixed6(char* first, char* last, double value);

}  // namespace pellmora::text

#pragma once

#include <string>

namespace pellmora {

// Appends `value` in fixed notation with at most `decimals` decimals, trailing zeros and a
// trailing point dropped, and a negative zero written as "0". Locale-free.
void appendFixed(std::string* out, double value, int decimals);

// Appends `value` in the shortest form that reads back to the same float, at most six
// significant digits (as a legend shows a constant), negative zero as "0". Locale-free.
void appendShort(std::string* out, double value);

// Appends the shortest text that reads back to exactly `value`. Locale-free.
void appendRoundTrip(std::string* out, double value);

// Appends `text` with the five XML special characters escaped and every byte that is not part of
// well-formed UTF-8, or is a control character, replaced by '?'.
void appendXmlEscaped(std::string* out, const char* text);

// Tick positions of one axis: `count` ticks from `lo` to `hi` in steps of `step`, labelled
// with `decimals` decimals.
struct AxisTicks {
  double lo;
  double hi;
  double step;
  int count;
  int decimals;
};

// Chooses a range that covers `minValue` to `maxValue` with about `targetCount` ticks at a
// step of 1, 2 or 5 times a power of ten. An empty or one-point range is widened around its
// value; non-finite bounds give the range 0 to 1.
void chooseAxisTicks(double minValue, double maxValue, int targetCount, AxisTicks* ticks);

}  // namespace pellmora

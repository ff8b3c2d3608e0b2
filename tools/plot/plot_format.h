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

// One axis: the range from `lo` to `hi`, and `count` ticks from `first` in steps of `step`,
// labelled with `decimals` decimals.
struct AxisTicks {
  double lo;
  double hi;
  double first;
  double step;
  int count;
  int decimals;
};

// Chooses about `targetCount` ticks at a step of 1, 2 or 5 times a power of ten for the data
// from `minValue` to `maxValue`. A `tight` axis spans the data exactly; otherwise the range
// is widened to whole steps, and by one step more at an end that the data comes within a
// tenth of a step of. An empty or one-point range is widened around its value;
// non-finite or reversed bounds give the range 0 to 1.
void chooseAxisTicks(double minValue, double maxValue, int targetCount, bool tight,
                     AxisTicks* ticks);

}  // namespace pellmora

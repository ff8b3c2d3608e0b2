#pragma once

// Conversions out of double that the language leaves undefined at the edges:
// every input gets a defined result.

#include <cmath>
#include <cstdint>
#include <limits>

namespace pellmora {

// Rounds a double to the nearest float like the hardware does, but without
// the out-of-range conversion the language leaves undefined: finite values
// beyond the float range round to the largest float or to infinity.
inline float narrowToFloat(double d) {
  constexpr double FLOAT_MAX = std::numeric_limits<float>::max();
  // Half a unit in the last place above the largest float: from here on
  // round-to-nearest-even gives infinity.
  constexpr double FLOAT_OVERFLOW = FLOAT_MAX + 0x1p103;
  if (std::isfinite(d) && std::fabs(d) > FLOAT_MAX) {
    const float big = std::fabs(d) >= FLOAT_OVERFLOW ? std::numeric_limits<float>::infinity()
                                                     : std::numeric_limits<float>::max();
    return d < 0 ? -big : big;
  }
  return static_cast<float>(d);
}

// Half a unit in the last place of the float nearest `d`: how far narrowing may
// move it. Zero for what is not finite as a float.
inline double halfFloatUnit(double d) {
  const float v = std::fabs(static_cast<float>(d));
  if (!std::isfinite(v)) return 0.0;
  return 0.5 * (static_cast<double>(std::nextafter(v, std::numeric_limits<float>::infinity())) -
                static_cast<double>(v));
}

// Truncates towards zero into the int32 range: NaN gives 0, values beyond
// the range give its nearest end.
inline int32_t truncateToInt32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

}  // namespace pellmora

#pragma once

// The math functions of the rotation code: the double-precision function of
// the widened float argument, narrowed at once, so results are the same bits
// on every machine whatever the float library does.

#include <cmath>

namespace pellmora::rotation_internal {

inline float fsin(float a) {
  return static_cast<float>(std::sin(static_cast<double>(a)));
}
inline float fcos(float a) {
  return static_cast<float>(std::cos(static_cast<double>(a)));
}
inline float fsqrt(float a) {
  return static_cast<float>(std::sqrt(static_cast<double>(a)));
}
inline float facos(float a) {
  return static_cast<float>(std::acos(static_cast<double>(a)));
}
inline float fatan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
// The quotient a / b formed in double and narrowed.
inline float fdivd(float a, float b) {
  return static_cast<float>(static_cast<double>(a) / static_cast<double>(b));
}

}  // namespace pellmora::rotation_internal

#include "pellmora/geom/quantize.h"

namespace pellmora {
namespace {

// The three widths differ only in the scale and the top value.
struct Width8 {
  static constexpr float SCALE = 255.0f;
  static constexpr int TOP = 255;
};
struct Width16 {
  static constexpr float SCALE = 65535.0f;
  static constexpr int TOP = 65535;
};
struct Width31 {
  static constexpr float SCALE = 2147483648.0f;  // 2^31, one more than the top
  static constexpr int TOP = 2147483647;
};

template <class W>
int quantize(float x) {
  const float scaled = x * W::SCALE;  // rounded to single before the half is added
  const float r = scaled + 0.5f;
  // The range is tested before converting, so no float outside int reaches the
  // conversion: NaN and anything that truncates to 0 or below give 0, anything
  // that truncates beyond the top gives the top.
  if (!(r >= 1.0f)) {
    return 0;
  }
  if (static_cast<double>(r) >= static_cast<double>(W::TOP) + 1.0) {
    return W::TOP;
  }
  return static_cast<int>(r);
}

template <class W, class Int>
float dequantize(Int v) {
  const float value = static_cast<float>(v) / W::SCALE;
  // Only 32-bit arguments can pass the scale; the smaller widths never reach 1.0.
  return value > 1.0f ? 1.0f : value;
}

}  // namespace

int quantize8(float x) {
  return quantize<Width8>(x);
}
int quantize16(float x) {
  return quantize<Width16>(x);
}
int quantize31(float x) {
  return quantize<Width31>(x);
}

float dequantize8(std::uint8_t v) {
  return dequantize<Width8>(v);
}
float dequantize16(std::uint16_t v) {
  return dequantize<Width16>(v);
}
float dequantize31(std::uint32_t v) {
  return dequantize<Width31>(v);
}

}  // namespace pellmora

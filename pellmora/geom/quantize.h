#pragma once

#include <cstdint>

namespace pellmora {

// Conversions between a unit-range float and unsigned integers of 8, 16 and 31
// significant bits. Quantising rounds x * S + 0.5 in single precision and
// truncates, clamped to [0, M]: S = M = 255 and 65535 for 8 and 16 bits, and for
// 31 bits S = 2^31 with M = 2^31 - 1. Negative inputs and NaN give 0, inputs
// beyond the top give M. Dequantising divides by S in single precision; the
// result is at most 1.0. No state; any thread may call them.

int quantize8(float x);
int quantize16(float x);
int quantize31(float x);

float dequantize8(std::uint8_t v);
float dequantize16(std::uint16_t v);
float dequantize31(std::uint32_t v);

}  // namespace pellmora

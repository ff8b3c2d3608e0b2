#pragma once

#include <array>
#include <bit>

namespace pellmora::testing {

// Bitwise equality of trivially copyable values (records, float arrays), so signed
// zeros and NaN payloads count: == calls -0 equal to +0 and a NaN unequal to itself.
template <class T>
bool sameBits(const T& a, const T& b) {
  using Bytes = std::array<unsigned char, sizeof(T)>;
  return std::bit_cast<Bytes>(a) == std::bit_cast<Bytes>(b);
}

// A value whose every byte is `byte`: output records start out as garbage, so a
// field the code under test forgets to write shows.
template <class T>
T filledWithBytes(unsigned char byte) {
  std::array<unsigned char, sizeof(T)> bytes;
  bytes.fill(byte);
  return std::bit_cast<T>(bytes);
}

}  // namespace pellmora::testing

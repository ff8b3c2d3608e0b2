#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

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

// Tells whether two floating-point values have the same bit pattern, so -0
// differs from +0; any NaN matches any NaN. A function object, so tests can hand
// it to EXPECT_PRED2 and see both values when it fails.
struct SameFloatBits {
  template <class T>
  bool operator()(T actual, T expected) const {
    static_assert(std::is_floating_point_v<T>);
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    if (std::isnan(actual) && std::isnan(expected)) return true;
    return std::bit_cast<Bits>(actual) == std::bit_cast<Bits>(expected);
  }
};
inline constexpr SameFloatBits sameFloatBits{};

}  // namespace pellmora::testing

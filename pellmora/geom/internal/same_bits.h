#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace pellmora::internal {

// Tells whether two floating-point values have the same bit pattern, so -0
// differs from +0; any NaN matches any NaN. A function object, so tests can hand
// it to EXPECT_PRED2 and see both values when it fails.
struct SameBits {
  template <class T>
  bool operator()(T actual, T expected) const {
    static_assert(std::is_floating_point_v<T>);
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    if (std::isnan(actual) && std::isnan(expected)) {
      return true;
    }
    return std::bit_cast<Bits>(actual) == std::bit_cast<Bits>(expected);
  }
};
inline constexpr SameBits sameBits{};

}  // namespace pellmora::internal

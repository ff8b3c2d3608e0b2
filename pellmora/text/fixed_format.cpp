#include "pellmora/text/fixed_format.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace pellmora::text {
namespace {

// The compiler's 128-bit integer, enough for a 53-bit mantissa times 10^6.
__extension__ using u128 = unsigned __int128;

// Longest text of the integer route: sign, 13 integer digits, point, 6 decimals.
constexpr long FAST_ROOM = 21;

}  // namespace

char* formatFixed6(char* first, char* last, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  // Below 2^43 the value in millionths stays below 2^63.
  if (biased >= 1023 + 43 || last - first < FAST_ROOM) {
    const auto result = std::to_chars(first, last, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? result.ptr : nullptr;
  }
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  // value = m * 2^-shift, with shift >= 10 for every magnitude below 2^43.
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int shift = biased == 0 ? 1074 : 1075 - biased;

  // millionths = m * 10^6 / 2^shift rounded half to even; m * 10^6 < 2^73.
  std::uint64_t millionths = 0;
  if (shift <= 74) {
    const u128 scaled = static_cast<u128>(m) * 1000000u;
    millionths = static_cast<std::uint64_t>(scaled >> shift);
    const u128 rest = scaled & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
  }  // else the value is below half a millionth: 0

  char* p = first;
  if ((bits >> 63) != 0) *p++ = '-';
  p = std::to_chars(p, last, millionths / 1000000).ptr;
  *p++ = '.';
  std::uint32_t decimals = static_cast<std::uint32_t>(millionths % 1000000);
  for (int d = 5; d >= 0; --d) {
    p[d] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  return p + 6;
}

}  // namespace pellmora::text

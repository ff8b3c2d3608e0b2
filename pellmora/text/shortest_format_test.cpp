#include "pellmora/text/shortest_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace pellmora::text {
namespace {

std::string shortest(double value) {
  char buffer[SHORTEST_TEXT_SIZE];
  const char* end = formatShortest(buffer, buffer + sizeof buffer, value);
  return end != nullptr ? std::string(buffer, static_cast<std::size_t>(end - buffer))
                        : "(does not fit)";
}

double fromBits(std::uint64_t bits) {
  return std::bit_cast<double>(bits);
}

// The texts are pinned: reports and pages carry them.
TEST(FormatShortest, PinnedTexts) {
  const struct {
    std::uint64_t bits;
    const char* text;
  } cases[] = {
      {0x0000000000000000, "0"},
      {0x8000000000000000, "-0"},
      {0x3ff0000000000000, "1"},
      {0x3fb999999999999a, "0.1"},
      {0x3fd5555555555555, "0.3333333333333333"},
      {0x4039000000000000, "25"},
      {0x403df851eb851eb8, "29.97"},
      {0x44b52d02c7e14af6, "1e+23"},
      {0x4340000000000001, "9007199254740994"},
      {0xc3ebef4a927a8cc7, "-16103276411517024256"},     // shorter than "-1.6103276411517024e+19"
      {0x0000000000000001, "5e-324"},                    // the least subnormal
      {0x000fffffffffffff, "2.225073858507201e-308"},    // the largest subnormal
      {0x8010000000000000, "-2.2250738585072014e-308"},  // the least normal, negated
      {0x7fefffffffffffff, "1.7976931348623157e+308"},   // the largest finite
      {0x7ff0000000000000, "inf"},
      {0xfff0000000000000, "-inf"},
      {0x7ff8000000000000, "nan"},
      {0xfff8000000000000, "-nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortest(fromBits(c.bits)), c.text) << std::hex << c.bits;
  }
}

// Random bit patterns read back to the same bits, fit the stated room, and
// one significant digit fewer would not read back: the text is the shortest.
TEST(FormatShortest, ReadsBackAndIsShortest) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 5; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double value = fromBits(state);
    if (!std::isfinite(value) || value == 0.0) continue;
    const std::string text = shortest(value);
    double back = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    // Significant digits: those of the mantissa without the zeros at its ends.
    std::string mantissa;
    for (char ch : text.substr(0, text.find('e'))) {
      if (ch >= '0' && ch <= '9') mantissa += ch;
    }
    const int digits =
        static_cast<int>(mantissa.find_last_not_of('0') - mantissa.find_first_not_of('0') + 1);
    char shorter[64];
    (void)std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, value);  // digits - 1 in all
    // A whole number no longer than its exponent form is written with all its
    // digits, as std::to_chars does: shortest in characters, not in digits.
    const bool whole = text.find_first_of(".e") == std::string::npos;
    const bool oneFewerReadsBack = !whole && digits > 1 && std::strtod(shorter, nullptr) == value;
    if (r.ec != std::errc() || std::bit_cast<std::uint64_t>(back) != state ||
        text.size() > static_cast<std::size_t>(SHORTEST_TEXT_SIZE) || oneFewerReadsBack) {
      ADD_FAILURE() << std::hex << state << ": " << text << " (" << shorter << ")";
      ++failures;
    }
  }
}

}  // namespace
}  // namespace pellmora::text

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#include "pellmora/htr/htr_numbers.h"

namespace pellmora {
namespace {

// The reference: from_chars of the whole number as a double, then to float.
float referenceValue(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  double v = 0;
  std::from_chars(p, end, v, std::chars_format::general);
  float f = static_cast<float>(v);
  return negative ? -f : f;
}

// Short decimals, the capture's usual values, take a route of their own:
// check it against from_chars on numbers of 1 to 17 digits with every
// position of the point, including float midpoints' neighbourhoods.
TEST(HtrRealValue, ShortDecimalsMatchFromChars) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 300000; ++i) {
    std::uint64_t r = next();
    int digits = 1 + static_cast<int>(r % 17);
    std::string text = (r >> 8) & 1 ? "-" : ((r >> 9) & 1 ? "+" : "");
    std::string body;
    for (int d = 0; d < digits; ++d) body += static_cast<char>('0' + next() % 10);
    int point =
        static_cast<int>((r >> 16) % static_cast<std::uint64_t>(digits + 2)) - 1;  // -1: no point
    if (point >= 0) body.insert(static_cast<std::size_t>(point), ".");
    if (body == ".") body = "0";
    text += body;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(htrRealValue(text)),
              std::bit_cast<std::uint32_t>(referenceValue(text)))
        << text;
  }
}

TEST(HtrRealValue, ShortDecimalEdges) {
  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {
      {"5.", 5.0f},
      {".5", 0.5f},
      {"-0", -0.0f},
      {"-0.000", -0.0f},
      {"1.2.3", 1.2f},
      {"12abc", 12.0f},
      {"1e2", 100.0f},
      {"1E", 1.0f},
      {"-21.2702", -21.2702f},
      {"999999999999999", 1e15f},
      // Sixteen digits leave the short route.
      {"0.1000000000000000", 0.1f},
      // Just above a float midpoint: the double is 2^24 + 1 exactly, a tie
      // that goes to even, where a direct float parse would round up.
      {"16777217.000000001", 16777216.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(htrRealValue(c.text)),
              std::bit_cast<std::uint32_t>(c.value))
        << c.text;
  }
}

}  // namespace
}  // namespace pellmora

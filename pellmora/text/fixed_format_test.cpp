#include "pellmora/text/fixed_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace pellmora::text {
namespace {

std::string viaToChars(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

std::string viaFormatter(double v) {
  char buf[400];
  char* end = formatFixed6(buf, buf + sizeof buf, v);
  return end != nullptr ? std::string(buf, end) : "(does not fit)";
}

TEST(FormatFixed6, PrintsAsPercentF) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.000000"},
      {-0.0, "-0.000000"},
      {0.00105, "0.001050"},
      {-0.025, "-0.025000"},
      {-1e-9, "-0.000000"},     // rounds to zero, keeps its sign
      {0.0078125, "0.007812"},  // exact tie (1/128): to even, down
      {0.0234375, "0.023438"},  // exact tie (3/128): to even, up
      {4.9406564584124654e-324, "0.000000"},
      {8796093022207.999, "8796093022207.999023"},  // just below 2^43
      {8796093022208.0, "8796093022208.000000"},    // 2^43: the to_chars route
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(viaFormatter(c.value), c.text) << c.text;
  }
}

// Every magnitude class of the integer route, and the formatter's inputs
// (floats widened, floats times 0.0001), against std::to_chars.
TEST(FormatFixed6, MatchesToCharsOnSampledValues) {
  std::uint64_t state = 0x243F6A8885A308D3ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int mismatches = 0;
  for (int i = 0; i < 2000000 && mismatches < 5; ++i) {
    std::uint64_t r = next();
    double values[3];
    // Any double with an exponent up to 2^44, random mantissa and sign.
    std::uint64_t exponent = (r >> 52) % (1023 + 45);
    values[0] = std::bit_cast<double>((r & 0x800FFFFFFFFFFFFFull) | (exponent << 52));
    float f = std::bit_cast<float>(static_cast<std::uint32_t>(r));
    values[1] = static_cast<double>(f);
    values[2] = static_cast<double>(f) * 0.0001;
    for (double v : values) {
      if (viaFormatter(v) != viaToChars(v)) {
        ADD_FAILURE() << "value " << std::bit_cast<std::uint64_t>(v) << ": " << viaFormatter(v)
                      << " vs " << viaToChars(v);
        ++mismatches;
      }
    }
  }
}

// Ties of the sixth decimal are exact multiples of 2^-7 and 5^-6 mixed: every
// odd multiple of 1/128 below 2^20, and odd multiples of 2^-k.
TEST(FormatFixed6, MatchesToCharsOnExactTies) {
  for (std::int64_t k = 1; k < (std::int64_t{1} << 27); k += std::int64_t{2} * 7919) {
    double v = static_cast<double>(k) / 128.0;
    ASSERT_EQ(viaFormatter(v), viaToChars(v)) << k;
    ASSERT_EQ(viaFormatter(-v), viaToChars(-v)) << k;
  }
  for (int e = 1; e < 80; ++e) {
    for (std::int64_t k = 1; k < 4000; k += 2) {
      double v = std::ldexp(static_cast<double>(k), -e);
      ASSERT_EQ(viaFormatter(v), viaToChars(v)) << k << " * 2^-" << e;
    }
  }
}

TEST(FormatFixed6, ShortBufferFails) {
  char buf[8];
  EXPECT_EQ(formatFixed6(buf, buf + sizeof buf, 12345.5), nullptr);
  EXPECT_EQ(formatFixed6(buf, buf + sizeof buf, 1.5), buf + 8);
  EXPECT_EQ(std::string(buf, 8), "1.500000");
}

}  // namespace
}  // namespace pellmora::text

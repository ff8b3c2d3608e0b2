#include "pellmora/htr/htr_numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace pellmora {
namespace {

std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

TEST(HtrIntegerValue, LongestDecimalPrefixWithSaturation) {
  constexpr int MAX = std::numeric_limits<int>::max();
  constexpr int MIN = std::numeric_limits<int>::min();
  const struct {
    std::string_view word;
    int expected;
  } cases[] = {
      {"12", 12},
      {"+12", 12},
      {"-12", -12},
      {"007", 7},
      {"-0", 0},
      {"12abc", 12},
      {"1.9", 1},
      {"1e3", 1},
      {"abc", 0},
      {"#5", 0},
      {"[EndOfFile]", 0},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"+-5", 0},
      {"-+5", 0},
      {"--5", 0},
      {"2147483647", MAX},
      {"2147483648", MAX},
      {"99999999999999999999", MAX},
      {"-2147483648", MIN},
      {"-2147483649", MIN},
      {"-99999999999999999999", MIN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(htrIntegerValue(c.word), c.expected) << "word '" << c.word << "'";
}

TEST(HtrRealValue, LongestDecimalPrefixOnly) {
  constexpr float INF = std::numeric_limits<float>::infinity();
  const struct {
    std::string_view word;
    float expected;
  } cases[] = {
      {"1.5", 1.5f},
      {"+2.25", 2.25f},
      {"-2.5", -2.5f},
      {".5", 0.5f},
      {"-.5", -0.5f},
      {"5.", 5.0f},
      {"1e3", 1000.0f},
      {"1E-2", static_cast<float>(0.01)},
      {"0.1", static_cast<float>(0.1)},
      {"2.5e", 2.5f},
      {"2.5e+", 2.5f},
      {"1.5x", 1.5f},
      {"0x10", 0.0f},
      {".", 0.0f},
      {"", 0.0f},
      {"abc", 0.0f},
      {"#1.5", 0.0f},
      {"+-1", 0.0f},
      {"inf", 0.0f},
      {"-inf", 0.0f},
      {"infinity", 0.0f},
      {"nan", 0.0f},
      {"1e400", INF},
      {"-1e400", -INF},
      {"1e-400", 0.0f},
      {"3.5e38", INF},
      {"3.4028235e38", std::numeric_limits<float>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bits(htrRealValue(c.word)), bits(c.expected)) << "word '" << c.word << "'";
  }
}

TEST(HtrRealValue, NegativeZeroKeepsItsSign) {
  for (std::string_view word : {"-0", "-0.0", "-0.0e5", "-1e-400"}) {
    EXPECT_EQ(bits(htrRealValue(word)), 0x80000000u) << word;
  }
}

// Rounding to double first and then to float differs from a direct float
// parse where the double lands exactly on a float midpoint.
TEST(HtrRealValue, RoundsThroughDoubleAtMidpoints) {
  const struct {
    std::string_view word;
    float expected;
  } cases[] = {
      // Just above 1 + 2^-24, the midpoint between 1 and the next float.
      {"1.00000005960464477539062500000001", 1.0f},
      // Just below 2^128 - 2^103, the midpoint above FLT_MAX.
      {"340282356779733661637539395458142568447", std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : cases) {
    float direct = 0.0f;
    std::from_chars(c.word.data(), c.word.data() + c.word.size(), direct);
    EXPECT_NE(bits(direct), bits(c.expected)) << "a direct parse would agree: " << c.word;
    EXPECT_EQ(bits(htrRealValue(c.word)), bits(c.expected)) << c.word;
  }
}

// The reference: from_chars of the number after its sign as a double, then
// to float, then the sign.
float referenceValue(const std::string& word) {
  const bool signed_ = !word.empty() && (word[0] == '-' || word[0] == '+');
  const std::string_view digits(word.data() + signed_, word.size() - signed_);
  double reference = 0.0;
  std::from_chars(digits.data(), digits.data() + digits.size(), reference,
                  std::chars_format::general);
  const float f = static_cast<float>(reference);
  return signed_ && word[0] == '-' ? -f : f;
}

// Short decimals, the capture's usual values: 1 to 17 digits with every
// position of the point (or none), signed or not, float midpoints'
// neighbourhoods included.
std::string shortDecimal(std::uint64_t* state) {
  auto next = [state] {
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    return *state;
  };
  std::uint64_t r = next();
  int digits = 1 + static_cast<int>(r % 17);
  std::string text = (r >> 8) & 1 ? "-" : ((r >> 9) & 1 ? "+" : "");
  std::string body;
  for (int d = 0; d < digits; ++d) body += static_cast<char>('0' + next() % 10);
  int point =
      static_cast<int>((r >> 16) % static_cast<std::uint64_t>(digits + 2)) - 1;  // -1: no point
  if (point >= 0) body.insert(static_cast<std::size_t>(point), ".");
  if (body == ".") body = "0";
  return text + body;
}

// Long and short alike: up to 11 integer and 25 fraction digits.
std::string longDecimal(std::uint64_t* state) {
  const auto next = [state] {
    return *state = *state * 6364136223846793005u + 1442695040888963407u;
  };
  const int integerDigits = static_cast<int>(next() >> 60) % 12;
  const int fractionDigits = static_cast<int>(next() >> 59) % 26;
  std::string word = (next() >> 63) ? "-" : "";
  for (int d = 0; d < integerDigits; ++d) word += static_cast<char>('0' + (next() >> 40) % 10);
  if (integerDigits == 0) word += '0';
  if (fractionDigits > 0) word += '.';
  for (int d = 0; d < fractionDigits; ++d) word += static_cast<char>('0' + (next() >> 40) % 10);
  return word;
}

// Every plain decimal reads as the correctly rounded double narrowed to
// float, whether it is short (the quick path) or long (the general parse).
TEST(HtrRealValue, AgreesWithTheCorrectlyRoundedDouble) {
  const struct {
    const char* family;
    std::uint64_t seed;
    int count;
    std::string (*word)(std::uint64_t* state);
  } families[] = {
      {"short decimals", 0x9E3779B97F4A7C15ull, 300000, shortDecimal},
      {"long decimals", 12345, 20000, longDecimal},
  };
  for (const auto& f : families) {
    std::uint64_t state = f.seed;
    for (int n = 0; n < f.count; ++n) {
      const std::string word = f.word(&state);
      ASSERT_EQ(bits(htrRealValue(word)), bits(referenceValue(word))) << f.family << ": " << word;
    }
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
      // Sixteen digits after the point: still the short route, since the
      // digits as an integer (10^15) fit in 53 bits.
      {"0.1000000000000000", 0.1f},
      // Just above a float midpoint: the double is 2^24 + 1 exactly, a tie
      // that goes to even, where a direct float parse would round up.
      {"16777217.000000001", 16777216.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(htrRealValue(c.text)), bits(c.value)) << c.text;
  }
}

}  // namespace
}  // namespace pellmora

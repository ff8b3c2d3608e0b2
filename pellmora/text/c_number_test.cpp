/*
 * Holds the number readers and the "%g" writer to the C library: atoi, strtod and snprintf supply
 * most expected results at run time, and only input atoi leaves undefined, null input and a buffer
 * too small have theirs written out. Doubles that were read are compared by bits, written ones by
 * text. The library side follows the process locale, so the comparisons count on the "C" locale a
 * program starts in.
 */
#include "pellmora/text/c_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pellmora::text {
namespace {

// Lets EXPECT_EQ tell -0 from +0, which == calls equal: "-1e-400" must give -0, but "-" alone +0.
uint64_t bits(double d) {
  return std::bit_cast<uint64_t>(d);
}

TEST(CNumbers, IntegersFollowAtoi) {
  // Every value here fits an int32, since atoi has no defined result beyond that range.
  const char* cases[] = {"3",   "3abc", "abc",  "",    "-17", "+5",         "\v\f 42",
                         "- 5", "+-1",  "0x10", "007", "-0",  "2147483647", "-2147483648"};
  for (const char* c : cases) EXPECT_EQ(parseCInt(c), std::atoi(c)) << '"' << c << '"';
  EXPECT_EQ(parseCInt("99999999999999999999"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would have a
  // wider type.
  EXPECT_EQ(parseCInt("-99999999999999999999"), -2147483647 - 1);
  EXPECT_EQ(parseCInt(nullptr), 0);
}

// A 1 and 323 zeros, times 1e-5: far more digits than a double holds.
constexpr const char* MANY_DIGITS =
    "100000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000e-5";

TEST(CNumbers, FloatsFollowAtof) {
  // Partial numbers keep what was read before the break: "1e" gives 1, and "-0x.p1" gives -0 from
  // the "0" before the x. MANY_DIGITS is 1e318, past the double range, so infinity.
  const char* cases[] = {
      "0.04",
      "-0.000000",
      "1.5e3",
      "1e",
      "1e+",
      ".5",
      "5.",
      ".",
      "-",
      "+2.25",
      "+-1",
      "-+1",
      "abc",
      "12abc",
      "0x1.8p3",
      "0X10",
      "0x",
      "0x.8",
      "0x-1",
      "-0x.p1",
      "inf",
      "-Infinity",
      "infx",
      "1e400",
      "-1e400",
      "1e-400",
      "-1e-400",
      "1e-310",
      "0.000000000000000000000000000001e330",
      "\t\v3.25",
      "0x1p5000",
      "0x1p-5000",
      MANY_DIGITS,
  };

  for (const char* c : cases) {
    EXPECT_EQ(bits(parseCDouble(c)), bits(std::strtod(c, nullptr))) << '"' << c << '"';
  }
  // NaNs stay out of the table above because their payload bits may differ; only the sign is
  // compared.
  for (const char* c : {"nan", "-nan", "NaN(12)", "+nan"}) {
    const double v = parseCDouble(c);
    EXPECT_TRUE(std::isnan(v)) << c;
    EXPECT_EQ(std::signbit(v), std::signbit(std::strtod(c, nullptr))) << c;
  }
  EXPECT_EQ(parseCDouble(nullptr), 0.0);
}

TEST(CNumbers, WriterMatchesPrintfG) {
  const double cases[] = {0.0,      -0.0,      1e6,     123456.0, 1234567.0, 1e-5,
                          0.0001,   0.00015,   0.04f,   119.96f,  -2.5e-10,  1e300,
                          999999.5, 0.1f,      3.4e38f, 1.0e-45f, -1.0 / 3,  65536.0,
                          INFINITY, -INFINITY, NAN,     -NAN};
  for (double d : cases) {
    char expected[64];
    (void)std::snprintf(expected, sizeof expected, "%g", d);  // at most 13 characters
    char got[64];
    // One byte is held back for the NUL added below, as the writer does not terminate its text.
    char* end = formatCDouble(got, got + sizeof got - 1, d);
    ASSERT_NE(end, nullptr);
    *end = '\0';
    EXPECT_STREQ(got, expected);
  }
  char tiny[3];
  // "123456" needs six characters and only three fit.
  EXPECT_EQ(formatCDouble(tiny, tiny + sizeof tiny, 123456.0), nullptr);
}

// The ends of the double range and six-digit rounding edges by their bits,
// and random bit patterns, against printf.
TEST(CNumbers, WriterMatchesPrintfGOnBitPatterns) {
  // Returns a result rather than expecting in place, so the random loop can count failures and add
  // the bit pattern.
  auto check = [](double d) {
    char expected[64];
    (void)std::snprintf(expected, sizeof expected, "%g", d);  // at most 13 characters
    char got[64];
    char* end = formatCDouble(got, got + sizeof got, d);
    if (end == nullptr) return ::testing::AssertionFailure() << expected << ": does not fit";
    if (std::string(got, end) != expected) {
      return ::testing::AssertionFailure() << std::string(got, end) << " vs " << expected;
    }
    return ::testing::AssertionSuccess();
  };
  const uint64_t patterns[] = {
      0x0000000000000001,  // the least subnormal
      0x800fffffffffffff,  // the largest subnormal, negated
      0x0010000000000000,  // the least normal
      0x7fefffffffffffff,  // the largest finite
      0xffefffffffffffff,
      0x8000000000000000,  // -0
      0x7ff0000000000001,  // a signalling NaN
      0xfff8000000000001,
  };
  for (uint64_t p : patterns) EXPECT_TRUE(check(std::bit_cast<double>(p))) << std::hex << p;
  // Where six digits carry over into a new exponent or notation.
  for (double d : {999999.4999999999, 999999.5, 9.999995e-5, 9.9999949999e-5, 99999.95,
                   0.000099999949999, 1e-4, 9.999995e15, 1e16}) {
    EXPECT_TRUE(check(d)) << d;
    // One step to either side, so both sides of each rounding edge are tried.
    EXPECT_TRUE(check(std::nextafter(d, 0.0))) << d;
    EXPECT_TRUE(check(std::nextafter(d, 1e300))) << d;
  }
  // A fixed seed repeats the same patterns on each run; it must not be zero, which the xorshift
  // steps would keep at zero.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 5; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The low 32 bits as a float, widened, add values of float range and precision.
    const auto single = std::bit_cast<float>(static_cast<uint32_t>(state));
    for (double d : {std::bit_cast<double>(state), static_cast<double>(single)}) {
      const ::testing::AssertionResult result = check(d);
      if (!result) {
        ADD_FAILURE() << std::hex << std::bit_cast<uint64_t>(d) << ": " << result.message();
        ++failures;
      }
    }
  }
}

}  // namespace
}  // namespace pellmora::text

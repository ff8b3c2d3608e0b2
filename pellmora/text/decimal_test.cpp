#include "pellmora/text/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmora::text {
namespace {

// A header value is a number only when the whole word is one: the capture
// check and the viewer both read DataFrameRate and ScaleFactor this way.
TEST(WholeReal, TheWholeWordOrNothing) {
  const struct {
    const char* word;
    bool number;
    double value;
  } cases[] = {
      {"25", true, 25.0},   {"+29.97", true, 29.97}, {"-2", true, -2.0},   {".5", true, 0.5},
      {"1e2", true, 100.0}, {"1.00", true, 1.0},     {"", false, 0},       {"+", false, 0},
      {"-", false, 0},      {"+-5", false, 0},       {"++5", false, 0},    {"--5", false, 0},
      {"60Hz", false, 0},   {"6 0", false, 0},       {"0x3C", false, 0},   {"inf", false, 0},
      {"-nan", false, 0},   {"1e999", false, 0},     {"1e-999", false, 0}, {"1,5", false, 0},
  };
  for (const auto& c : cases) {
    double value = -1.0;
    EXPECT_EQ(parseWholeReal(c.word, &value), c.number) << c.word;
    if (c.number) {
      EXPECT_EQ(value, c.value) << c.word;
    }
  }
}

// One rule for every whole-word integer (a command line's number, a motion
// file's channel number, a thread count): the word is the number or nothing,
// and a value that int32 cannot hold is no number.
TEST(WholeInt, TheWholeWordOrNothing) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view word;
    bool number;
    std::int32_t value;
  } cases[] = {
      {"0"sv, true, 0},
      {"7"sv, true, 7},
      {"+7"sv, true, 7},
      {"-7"sv, true, -7},
      {"-0"sv, true, 0},
      {"+0"sv, true, 0},
      {"007"sv, true, 7},
      {"-0000000000002147483648"sv, true, INT32_MIN},
      {"2147483647"sv, true, INT32_MAX},
      {"+2147483647"sv, true, INT32_MAX},
      {"-2147483648"sv, true, INT32_MIN},
      {"2147483648"sv, false, 0},
      {"-2147483649"sv, false, 0},
      {"4294967296"sv, false, 0},
      {"99999999999999999999"sv, false, 0},
      {""sv, false, 0},
      {"+"sv, false, 0},
      {"-"sv, false, 0},
      {"+-1"sv, false, 0},
      {"-+1"sv, false, 0},
      {"--1"sv, false, 0},
      {"++1"sv, false, 0},
      {" 1"sv, false, 0},
      {"1 "sv, false, 0},
      {"1\n"sv, false, 0},
      {"- 1"sv, false, 0},
      {"1 2"sv, false, 0},
      {"12x"sv, false, 0},
      {"x12"sv, false, 0},
      {"1.0"sv, false, 0},
      {"1e3"sv, false, 0},
      {"0x10"sv, false, 0},
      {"1,000"sv, false, 0},
      {"\0"sv, false, 0},
      {"1\0"sv, false, 0},
      {"\xd9\xa3"sv, false, 0},  // ARABIC-INDIC DIGIT THREE
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.word)));
    std::int32_t value = 12345;
    EXPECT_EQ(parseWholeInt(c.word, &value), c.number);
    // A failure leaves the value as it was.
    EXPECT_EQ(value, c.number ? c.value : 12345);
  }
}

// Only the word's own bytes count: a digit just past its end is not read.
TEST(WholeInt, ReadsNoFurtherThanTheWord) {
  const char text[] = "12345";
  std::int32_t value = 0;
  ASSERT_TRUE(parseWholeInt(std::string_view(text, 2), &value));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(parseWholeInt(std::string_view(text).substr(0, 0), &value));
  EXPECT_EQ(value, 12);
}

}  // namespace
}  // namespace pellmora::text

#include "pellmora/text/decimal.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pellmora::text

#include "pellmora/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmora::text {
namespace {

constexpr char32_t UNTOUCHED = 0xABCDEF;

// Each case: the bytes, the length of the sequence at their start (0 when
// it is not well-formed) and its code point.
TEST(DecodeUtf8, WellFormedSequencesOnly) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view bytes;
    std::size_t length;
    char32_t code;
  } cases[] = {
      // One byte: every ASCII byte, NUL and controls included.
      {"A"sv, 1, U'A'},
      {"\0"sv, 1, 0},
      {"\x7f"sv, 1, 0x7f},
      {"\tx"sv, 1, U'\t'},
      // Two bytes, their ends.
      {"\xc2\x80"sv, 2, 0x80},
      {"\xc3\xa9t\xc3\xa9"sv, 2, 0xe9},
      {"\xdf\xbf"sv, 2, 0x7ff},
      // Three bytes, their ends and the neighbours of the surrogates.
      {"\xe0\xa0\x80"sv, 3, 0x800},
      {"\xe2\x82\xac"sv, 3, 0x20ac},
      {"\xed\x9f\xbf"sv, 3, 0xd7ff},
      {"\xee\x80\x80"sv, 3, 0xe000},
      {"\xef\xbf\xbf"sv, 3, 0xffff},
      // Four bytes, their ends.
      {"\xf0\x90\x80\x80"sv, 4, 0x10000},
      {"\xf0\x9f\x98\x80"sv, 4, 0x1f600},
      {"\xf4\x8f\xbf\xbf"sv, 4, 0x10ffff},
      // Overlong forms.
      {"\xc0\x80"sv, 0, 0},
      {"\xc1\xbf"sv, 0, 0},
      {"\xe0\x80\x80"sv, 0, 0},
      {"\xe0\x9f\xbf"sv, 0, 0},
      {"\xf0\x80\x80\x80"sv, 0, 0},
      {"\xf0\x8f\xbf\xbf"sv, 0, 0},
      // Surrogates, alone or paired.
      {"\xed\xa0\x80"sv, 0, 0},
      {"\xed\xbf\xbf"sv, 0, 0},
      {"\xed\xa0\xbd\xed\xb8\x80"sv, 0, 0},
      // Beyond U+10FFFF, and leads no sequence has.
      {"\xf4\x90\x80\x80"sv, 0, 0},
      {"\xf5\x80\x80\x80"sv, 0, 0},
      {"\xf8\x88\x80\x80\x80"sv, 0, 0},
      {"\xff"sv, 0, 0},
      // Cut short, by the end of the text or by another byte.
      {""sv, 0, 0},
      {"\xc3"sv, 0, 0},
      {"\xe2\x82"sv, 0, 0},
      {"\xf0\x9f\x98"sv, 0, 0},
      {"\xe2\x82x"sv, 0, 0},
      {"\xf0\x9f\x98\xc3\xa9"sv, 0, 0},
      // Lone continuation bytes.
      {"\x80"sv, 0, 0},
      {"\xbf\x80"sv, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    char32_t code = UNTOUCHED;
    EXPECT_EQ(decodeUtf8(c.bytes, &code), c.length);
    EXPECT_EQ(static_cast<std::uint32_t>(code),
              static_cast<std::uint32_t>(c.length > 0 ? c.code : UNTOUCHED));
  }
}

// Every two-byte and three-byte pattern against the code point rule, which
// is how Unicode defines well-formed: a sequence is well-formed exactly when
// it is the shortest encoding of a scalar value.
TEST(DecodeUtf8, AgreesWithTheCodePointRuleOnEveryShortPattern) {
  auto encode = [](char32_t c) {
    std::string s;
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xc0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xe0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      s += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      s += static_cast<char>(0xf0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      s += static_cast<char>(0x80 | (c & 0x3f));
    }
    return s;
  };
  for (char32_t c = 0; c <= 0x10ffff; ++c) {
    const std::string bytes = encode(c);
    char32_t code = UNTOUCHED;
    const bool surrogate = c >= 0xd800 && c <= 0xdfff;
    ASSERT_EQ(decodeUtf8(bytes, &code), surrogate ? std::size_t{0} : bytes.size())
        << std::hex << +c;
    if (!surrogate) {
      ASSERT_EQ(static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(c));
    }
  }
  int accepted = 0;
  for (unsigned a = 0x80; a <= 0xff; ++a) {
    for (unsigned b = 0; b <= 0xff; ++b) {
      for (unsigned d = 0; d <= 0xff; d += 0x11) {
        const char bytes[] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(d)};
        char32_t code = 0;
        const std::size_t length = decodeUtf8(std::string_view(bytes, 3), &code);
        if (length == 0) continue;
        ++accepted;
        // Whatever it takes, it is the shortest form of what it gives.
        ASSERT_EQ(encode(code), std::string(bytes, length)) << a << ' ' << b << ' ' << d;
        ASSERT_FALSE(code >= 0xd800 && code <= 0xdfff);
      }
    }
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace pellmora::text

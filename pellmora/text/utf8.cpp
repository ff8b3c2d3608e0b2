#include "pellmora/text/utf8.h"

namespace pellmora::text {

std::size_t decodeUtf8(std::string_view text, char32_t* code) {
  if (text.empty()) return 0;
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  // The lead byte gives the length, its payload bits and the range of the
  // second byte that excludes overlong forms, surrogates and values above
  // U+10FFFF (Unicode's table of well-formed byte sequences).
  std::size_t length = 0;
  char32_t value = 0;
  unsigned secondLow = 0x80;
  unsigned secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return 0;  // a continuation byte, or a lead that no well-formed sequence has
  }
  if (text.size() < length || byte(1) < secondLow || byte(1) > secondHigh) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned b = byte(i);
    if ((b & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (b & 0x3Fu);
  }
  *code = value;
  return length;
}

}  // namespace pellmora::text

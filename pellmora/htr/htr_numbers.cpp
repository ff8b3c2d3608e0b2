/*
 * Turns words of capture text into numbers through the shared decimal parsers; the real conversion
 * strips the sign itself, since the parser it calls reads unsigned text.
 */
#include "pellmora/htr/htr_numbers.h"

#include "pellmora/geom/narrow.h"
#include "pellmora/text/char_class.h"
#include "pellmora/text/decimal.h"

namespace pellmora {

int htrIntegerValue(std::string_view word) {
  return text::parseSaturatingInt(word.data(), word.data() + word.size());
}

float htrRealValue(std::string_view word) {
  const char* p = word.data();
  const char* end = p + word.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Only decimal text: a digit, or a point followed by a digit.
  if (p == end || !(text::isDigit(*p) || (*p == '.' && p + 1 < end && text::isDigit(p[1]))))
    return 0.0f;
  const char* stop = p;
  const float rounded = narrowToFloat(text::parseUnsignedReal(p, end, &stop));
  // The sign goes on after rounding, so "-0" gives -0.0f.
  return negative ? -rounded : rounded;
}

}  // namespace pellmora

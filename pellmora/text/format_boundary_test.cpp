// Every formatter of the text core fails the same way: the end of the text
// when it fits, null when it does not, and never a byte at or past `last`.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "pellmora/text/c_number.h"
#include "pellmora/text/fixed_format.h"
#include "pellmora/text/line_builder.h"
#include "pellmora/text/shortest_format.h"

namespace pellmora::text {
namespace {

using Formatter = char* (*)(char* first, char* last);

constexpr char GUARD = '#';

struct Case {
  const char* label;
  Formatter format;
  std::string_view text;
};

// Formats into a room of `size` bytes followed by guard bytes; returns the
// written length, or -1 for null. Fails the test when a guard byte changed.
long formatInto(const Case& c, std::size_t size) {
  char buffer[512];
  std::memset(buffer, GUARD, sizeof buffer);
  char* first = buffer + 8;
  char* end = c.format(first, first + size);
  for (const char* p = first + size; p < buffer + sizeof buffer; ++p) {
    if (*p != GUARD) {
      ADD_FAILURE() << c.label << ": written past the end of " << size << " bytes";
      break;
    }
  }
  for (const char* p = buffer; p < first; ++p) {
    if (*p != GUARD) {
      ADD_FAILURE() << c.label << ": written before the start";
      break;
    }
  }
  if (end == nullptr) return -1;
  EXPECT_EQ(std::string_view(first, static_cast<std::size_t>(end - first)), c.text) << c.label;
  return end - first;
}

TEST(FormatterBoundaries, ExactFitAndOneShort) {
  const Case cases[] = {
      {"%f small", [](char* f, char* l) { return formatFixed6(f, l, 1.5); }, "1.500000"},
      {"%f negative zero", [](char* f, char* l) { return formatFixed6(f, l, -0.0); }, "-0.000000"},
      // 21 characters: the longest text of the integer route, which an exact
      // room takes and a room one short leaves to std::to_chars.
      {"%f longest fast", [](char* f, char* l) { return formatFixed6(f, l, -8796093022207.999); },
       "-8796093022207.999023"},
      {"%f beyond 2^43", [](char* f, char* l) { return formatFixed6(f, l, 1e20); },
       "100000000000000000000.000000"},
      {"%f infinity",
       [](char* f, char* l) {
         return formatFixed6(f, l, -std::numeric_limits<double>::infinity());
       },
       "-inf"},
      {"%g integer", [](char* f, char* l) { return formatCDouble(f, l, 123456.0); }, "123456"},
      {"%g exponent", [](char* f, char* l) { return formatCDouble(f, l, -1.234567e-10); },
       "-1.23457e-10"},
      {"%g zero", [](char* f, char* l) { return formatCDouble(f, l, 0.0); }, "0"},
      {"%d least", [](char* f, char* l) { return formatCInt(f, l, INT32_MIN); }, "-2147483648"},
      {"%d zero", [](char* f, char* l) { return formatCInt(f, l, 0); }, "0"},
      {"shortest longest",
       [](char* f, char* l) { return formatShortest(f, l, -2.2250738585072014e-308); },
       "-2.2250738585072014e-308"},
      {"shortest tenth", [](char* f, char* l) { return formatShortest(f, l, 0.1); }, "0.1"},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.text.size();
    EXPECT_EQ(formatInto(c, n + 100), static_cast<long>(n)) << c.label << ": ample room";
    EXPECT_EQ(formatInto(c, n), static_cast<long>(n)) << c.label << ": exact fit";
    EXPECT_EQ(formatInto(c, n - 1), -1) << c.label << ": one short";
    EXPECT_EQ(formatInto(c, 0), -1) << c.label << ": no room";
  }
}

// A line holds exactly its capacity, the newline of emitLine included: a
// piece that ends at the capacity fits, one byte more refuses the line.
TEST(FormatterBoundaries, LineBuilderFillsItsCapacityExactly) {
  constexpr std::size_t CAPACITY = 16;
  struct Piece {
    const char* label;
    void (*append)(LineBuilder<CAPACITY>* line);
    std::size_t length;
  };
  const Piece pieces[] = {
      {"text", [](LineBuilder<CAPACITY>* l) { l->text("abcd"); }, 4},
      {"integer", [](LineBuilder<CAPACITY>* l) { l->integer(-2147483647 - 1); }, 11},
      {"fixed", [](LineBuilder<CAPACITY>* l) { l->fixed(-12.5); }, 10},
      {"general", [](LineBuilder<CAPACITY>* l) { l->general(1e-10); }, 5},
  };
  struct Sink {
    std::string taken;
    static int take(void* context, const char* line, std::size_t length) {
      static_cast<Sink*>(context)->taken.assign(line, length);
      return 1;
    }
  };
  for (const Piece& piece : pieces) {
    for (const std::size_t pad : {CAPACITY - 1 - piece.length, CAPACITY - piece.length}) {
      SCOPED_TRACE(std::string(piece.label) + " after " + std::to_string(pad) + " bytes");
      const bool fits = pad + piece.length + 1 <= CAPACITY;
      LineBuilder<CAPACITY> line;
      line.text(std::string(pad, '.'));
      piece.append(&line);
      EXPECT_TRUE(line.fits());  // the newline is what no longer fits
      EXPECT_EQ(line.size(), pad + piece.length);
      Sink sink;
      EXPECT_EQ(emitLine(line, &Sink::take, &sink), fits ? 1 : 0);
      EXPECT_EQ(sink.taken.size(), fits ? CAPACITY : 0u);
      EXPECT_EQ(line.size(), 0u);  // emptied for the next line either way
    }
    // One byte too many for the piece itself: it is refused, not cut.
    LineBuilder<CAPACITY> line;
    line.text(std::string(CAPACITY - piece.length + 1, '.'));
    piece.append(&line);
    EXPECT_FALSE(line.fits()) << piece.label;
    EXPECT_EQ(line.size(), CAPACITY - piece.length + 1) << piece.label;
  }
}

}  // namespace
}  // namespace pellmora::text

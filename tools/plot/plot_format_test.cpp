#include "tools/plot/plot_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/plot/plot_sampling.h"

namespace pellmora {
namespace {

TEST(PlotFormat, NumbersAreShortAndNeverNegativeZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {1.5, 2, "1.5"},        {2.0, 2, "2"},           {-0.001, 2, "0"},    {-0.0, 1, "0"},
      {-12.345, 2, "-12.35"}, {123456.0, 0, "123456"}, {0.125, 3, "0.125"}, {1e-7, 15, "0.0000001"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendFixed(&out, c.value, c.decimals);
    EXPECT_EQ(out, c.text) << c.value;
  }
  std::string out;
  appendShort(&out, 1.0 / 3.0);
  out += ' ';
  appendShort(&out, -0.0);
  out += ' ';
  appendShort(&out, 90.0000001);
  out += ' ';
  appendRoundTrip(&out, 0.1 + 0.2);
  EXPECT_EQ(out, "0.333333 0 90 0.30000000000000004");
}

// File names and channel names reach the picture as XML text: the special
// characters escaped, well-formed UTF-8 kept, other bytes and control
// characters but the tab shown as '?', one per byte.
TEST(PlotFormat, XmlTextIsEscapedAndWellFormed) {
  const struct {
    const char* text;
    const char* xml;
  } cases[] = {
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"tab\there", "tab\there"},
      {"nl\nx\x01\x7f", "nl?x?\x7f"},
      {"H\xC3\xBC"
       "fte \xF0\x9F\x98\x80 \xC2\x85",
       "H\xC3\xBC"
       "fte \xF0\x9F\x98\x80 \xC2\x85"},
      {"bad\xFF\xC3", "bad??"},      // a stray and a cut-off byte
      {"\xE0\x80\xAF<", "???&lt;"},  // an overlong form
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"\xE2\x82&", "??&amp;"},      // cut short by the next character
  };
  for (const auto& c : cases) {
    std::string out = "[";
    appendXmlEscaped(&out, c.text);
    EXPECT_EQ(out, std::string("[") + c.xml) << c.text;
  }
}

TEST(PlotFormat, AxisTicksAreRoundAndCoverTheRange) {
  struct Case {
    double lo, hi;
    int target;
    bool tight;
    double rangeLo, rangeHi, first, step;
    int count, decimals;
  };
  const Case cases[] = {
      {0.0, 4.76, 10, false, -0.5, 5.0, -0.5, 0.5, 12, 1},  // 0 touches the end: one more step
      {0.0, 11.96, 5, true, 0.0, 11.96, 0.0, 2.0, 6, 0},    // ticks 0 to 10, range to the data
      {0.3, 10.0, 5, true, 0.3, 10.0, 2.0, 2.0, 5, 0},      // the end on a tick keeps it
      {-0.0123, 0.0311, 5, false, -0.02, 0.04, -0.02, 0.01, 7, 2},
      {-170.0, 175.0, 5, false, -200.0, 200.0, -200.0, 50.0, 9, 0},
      {1.0, 1.0, 5, false, 0.4, 1.6, 0.4, 0.2, 7, 1},  // flat: widened by half the value
      {0.0, 0.0, 5, false, -0.6, 0.6, -0.6, 0.2, 7, 1},
      {NAN, 1.0, 5, false, -0.2, 1.2, -0.2, 0.2, 8, 1},
      {2.0, 1.0, 5, false, -0.2, 1.2, -0.2, 0.2, 8, 1},  // reversed bounds are not a range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hi);
    AxisTicks ticks;
    chooseAxisTicks(c.lo, c.hi, c.target, c.tight, &ticks);
    EXPECT_NEAR(ticks.lo, c.rangeLo, 1e-12);
    EXPECT_NEAR(ticks.hi, c.rangeHi, 1e-12);
    EXPECT_NEAR(ticks.first, c.first, 1e-12);
    EXPECT_NEAR(ticks.step, c.step, 1e-12);
    EXPECT_EQ(ticks.count, c.count);
    EXPECT_EQ(ticks.decimals, c.decimals);
    // Every tick lies in the range.
    EXPECT_GE(ticks.first, ticks.lo - 1e-12);
    EXPECT_LE(ticks.first + (ticks.count - 1) * ticks.step, ticks.hi + 1e-9);
  }
}

TEST(PlotSampling, DefaultCountIsFourPerKeyIntervalWithinLimits) {
  struct Case {
    int keys;
    int samples;
  };
  const Case cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 5}, {120, 477}, {501, 2001}, {3000, 2001}};
  for (const Case& c : cases) {
    EXPECT_EQ(defaultSampleCount(c.keys), c.samples) << c.keys;
  }
}

TEST(PlotSampling, SegmentNameIsTheFileNameWithoutItsExtension) {
  EXPECT_EQ(segmentNameFromPath("out/walk/Hips.mot"), "Hips");
  EXPECT_EQ(segmentNameFromPath("LeftFoot.mot"), "LeftFoot");
  EXPECT_EQ(segmentNameFromPath("dir/notes.txt"), "notes.txt");
  EXPECT_EQ(segmentNameFromPath(".mot"), ".mot");
  EXPECT_EQ(segmentNameFromPath("dir/"), "");
}

}  // namespace
}  // namespace pellmora

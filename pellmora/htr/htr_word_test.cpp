#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"

namespace pellmora {
namespace {

// Words are found eight bytes at a time; check word ends at every offset
// within such a block, after each of the six whitespace characters, and
// control and high bytes inside words (which are not whitespace). Blanks
// separate the words of a row, a line end of each kind ends it; every third
// row is the name alone, so a name is followed by each kind of line end too.
TEST(HtrWords, EndsAtEveryWhitespaceAndOffset) {
  const std::string blanks = std::string(" \t\v\f");
  const char* const lineEnds[] = {"\n", "\r", "\r\n", "\f\n", "\v\r", "\n\n\t"};
  const std::string inner[] = {"a",
                               std::string("b\x01") + "c",
                               std::string("d\x1f"),
                               std::string("\x7f") + "e",
                               std::string("\x80\xff") + "f",
                               std::string("g\x0e\x19h")};
  std::vector<std::string> names;
  std::string text = "first NumFrames 1 [BasePosition]\n";
  for (int length = 1; length <= 19; ++length) {
    for (std::size_t v = 0; v < std::size(inner); ++v) {
      std::string name = inner[v];
      while (name.size() < static_cast<std::size_t>(length))
        name += static_cast<char>('i' + name.size() % 10);
      // A name listed again (the short lengths of the longer variants) is one segment.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      text += name;
      const int fields = (static_cast<std::size_t>(length) + v) % 3 == 0 ? 0 : 7;
      for (int field = 0; field < fields; ++field) {
        text += blanks[(static_cast<std::size_t>(length) + v + static_cast<std::size_t>(field)) %
                       blanks.size()];
        text += "0";
      }
      text += lineEnds[(static_cast<std::size_t>(length) + v) % std::size(lineEnds)];
    }
  }
  text += "\f\r\v";  // the text may end in whitespace of any kind
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  htrScan(area.get());
  ASSERT_EQ(area->segmentNames.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(area->segmentNames[i], names[i]) << i;
  }
}

// A word that runs to the end of the text, at lengths around the block size.
TEST(HtrWords, LastWordRunsToTheEnd) {
  for (int length = 1; length <= 17; ++length) {
    std::string name(static_cast<std::size_t>(length), 'n');
    std::string text = "first [BasePosition] " + name;
    auto area = std::make_unique<WorkArea>();
    area->text.assign(text.begin(), text.end());
    htrScan(area.get());
    ASSERT_EQ(area->segmentNames.size(), 1u);
    EXPECT_EQ(area->segmentNames[0], name);
  }
}

}  // namespace
}  // namespace pellmora

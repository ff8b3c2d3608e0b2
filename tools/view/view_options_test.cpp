#include "tools/view/view_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellmora {
namespace {

TEST(ParseViewOptions, ReadsCaptureDirectoryAndOutput) {
  const struct {
    std::vector<std::string> args;
    const char* capture;
    const char* motionDir;
    const char* output;
  } cases[] = {
      {{"walk.htr"}, "walk.htr", "", "walk.html"},
      {{"takes/walk.htr", "out"}, "takes/walk.htr", "out", "walk.html"},
      {{"-o", "page.html", "a.htr", "mot"}, "a.htr", "mot", "page.html"},
      {{"a.htr", "--output", "x/y.html"}, "a.htr", "", "x/y.html"},
      {{"noext"}, "noext", "", "noext.html"},
  };
  for (const auto& c : cases) {
    ViewOptions options;
    std::string error;
    ASSERT_EQ(parseViewOptions(c.args, &options, &error), 1) << error;
    EXPECT_EQ(options.capture, c.capture);
    EXPECT_EQ(options.motionDir, c.motionDir);
    EXPECT_EQ(options.output, c.output);
    EXPECT_FALSE(options.help);
  }
}

TEST(ParseViewOptions, RefusesUsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "no capture given"},
      {{"a.htr", "b", "c"}, "too many arguments"},
      {{"a.htr", "-o"}, "-o needs a file name"},
      {{"a.htr", "-o", ""}, "-o needs a file name"},
      {{"a.htr", "-o", "x", "-o", "y"}, "-o is given twice"},
      {{"a.htr", "--fast"}, "unknown option --fast"},
  };
  for (const auto& c : cases) {
    ViewOptions options;
    std::string error;
    EXPECT_EQ(parseViewOptions(c.args, &options, &error), 0);
    EXPECT_EQ(error, c.error);
  }
  ViewOptions options;
  std::string error;
  ASSERT_EQ(parseViewOptions({"a.htr", "--help"}, &options, &error), 1);
  EXPECT_TRUE(options.help);
}

}  // namespace
}  // namespace pellmora

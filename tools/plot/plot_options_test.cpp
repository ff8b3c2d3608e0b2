#include "tools/plot/plot_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellmora {
namespace {

struct OptionsCase {
  std::vector<const char*> args;
  int ok;
  std::vector<std::string> inputs;
  std::string output;
  int samples;
  std::string error;
};

TEST(PlotOptions, CommandLinesAreReadOrRejectedWithAReason) {
  const OptionsCase cases[] = {
      {{"Hips.mot"}, 1, {"Hips.mot"}, "", 0, ""},
      {{"a.mot", "-o", "x.svg", "b.mot"}, 1, {"a.mot", "b.mot"}, "x.svg", 0, ""},
      {{"--samples", "50", "a.mot", "--output=y.svg"}, 1, {"a.mot"}, "y.svg", 50, ""},
      {{"--samples=2", "--", "-odd.mot"}, 1, {"-odd.mot"}, "", 2, ""},
      {{}, 0, {}, "", 0, "no motion file given"},
      {{"-o", "x.svg"}, 0, {}, "", 0, "no motion file given"},
      {{"a.mot", "-o"}, 0, {}, "", 0, "-o needs a value"},
      {{"a.mot", "-o", ""}, 0, {}, "", 0, "-o needs a file name"},
      {{"a.mot", "-o", "x", "-o", "y"}, 0, {}, "", 0, "-o given twice"},
      {{"a.mot", "--samples"}, 0, {}, "", 0, "--samples needs a value"},
      {{"a.mot", "--samples", "1"},
       0,
       {},
       "",
       0,
       "--samples needs a whole number from 2 to 100000, not '1'"},
      {{"a.mot", "--samples", "100001"},
       0,
       {},
       "",
       0,
       "--samples needs a whole number from 2 to 100000, not '100001'"},
      {{"a.mot", "--samples=12x"},
       0,
       {},
       "",
       0,
       "--samples needs a whole number from 2 to 100000, not '12x'"},
      {{"a.mot", "--samples", "99999999999999999999"},
       0,
       {},
       "",
       0,
       "--samples needs a whole number from 2 to 100000, not '99999999999999999999'"},
      {{"a.mot", "--samples", "3", "--samples", "4"}, 0, {}, "", 0, "--samples given twice"},
      {{"a.mot", "-x"}, 0, {}, "", 0, "unknown option '-x'"},
  };
  for (const OptionsCase& c : cases) {
    std::string line;
    for (const char* a : c.args) {
      line += std::string(a) + " ";
    }
    SCOPED_TRACE(line);
    PlotOptions options;
    std::string error;
    ASSERT_EQ(parsePlotOptions(static_cast<int>(c.args.size()), c.args.data(), &options, &error),
              c.ok);
    if (c.ok) {
      EXPECT_EQ(options.inputs, c.inputs);
      EXPECT_EQ(options.output, c.output);
      EXPECT_EQ(options.samples, c.samples);
      EXPECT_FALSE(options.help);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(PlotOptions, HelpNeedsNoFile) {
  const char* args[] = {"--help"};
  PlotOptions options;
  std::string error;
  ASSERT_EQ(parsePlotOptions(1, args, &options, &error), 1);
  EXPECT_TRUE(options.help);
  EXPECT_EQ(std::string(plotUsage()).rfind("usage: pellmora-plot FILE.mot", 0), 0u);
}

}  // namespace
}  // namespace pellmora

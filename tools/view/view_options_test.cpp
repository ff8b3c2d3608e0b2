/*
 * Runs command lines, given without a program name, through parseViewOptions and compares the
 * stored fields or the exact message. The parser returns 1 when it accepts the arguments and 0
 * when it refuses them with an error text. Whether the page would overwrite its own capture is a
 * separate question: parsing succeeds, and viewOutputIsCapture then looks at the parsed names.
 * That last test needs real files and a symbolic link, so it works in a scratch directory.
 */
#include "tools/view/view_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pellmora/pose/pose.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

TEST(ParseViewOptions, ReadsCaptureDirectoryAndOutput) {
  const struct {
    std::vector<std::string> args;
    const char* capture;
    const char* motionDir;
    const char* output;
    // The defaults from here on let a row stop early: a row without numbers expects no resampling
    // and no reduction.
    double resampleRate = 0.0;
    double reduceMm = 0.0;  // 0: not reduced
    double reduceDegrees = REDUCE_DEFAULT_DEGREES;
  } cases[] = {
      {{"walk.htr"}, "walk.htr", "", "walk.html"},
      {{"walk.htr", "out", "--resample", "10"}, "walk.htr", "out", "walk.html", 10.0},
      {{"walk.htr", "out", "--resample=29.97"}, "walk.htr", "out", "walk.html", 29.97},
      {{"walk.htr", "out", "--reduce"}, "walk.htr", "out", "walk.html", 0.0, REDUCE_DEFAULT_MM},
      {{"walk.htr", "--reduce=1mm,0.1deg", "out"}, "walk.htr", "out", "walk.html", 0.0, 1.0, 0.1},
      {{"walk.htr", "out", "--reduce=0.2", "--resample=10"},
       "walk.htr",
       "out",
       "walk.html",
       10.0,
       0.2},
      {{"takes/walk.htr", "out"}, "takes/walk.htr", "out", "walk.html"},
      {{"-o", "page.html", "a.htr", "mot"}, "a.htr", "mot", "page.html"},
      {{"a.htr", "--output", "x/y.html"}, "a.htr", "", "x/y.html"},
      {{"a.htr", "--out=x/y.html"}, "a.htr", "", "x/y.html"},
      {{"-ox.html", "a.htr"}, "a.htr", "", "x.html"},
      {{"noext"}, "noext", "", "noext.html"},
  };
  for (const auto& c : cases) {
    // Fresh options for each row, so a field left over from one command line cannot satisfy the
    // next.
    ViewOptions options;
    std::string error;
    ASSERT_EQ(parseViewOptions(c.args, &options, &error), 1) << error;
    EXPECT_EQ(options.capture, c.capture);
    EXPECT_EQ(options.motionDir, c.motionDir);
    // Without an output option the page takes the capture's file name with its extension replaced
    // and its directory dropped: "takes/walk.htr" gives "walk.html", and "noext" gives
    // "noext.html".
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.written.resampleRate, c.resampleRate);
    // A zero reduceMm stands for "reduction off" in the table, so the millimetres are compared
    // only in rows that turn it on.
    EXPECT_EQ(options.written.reduce, c.reduceMm > 0.0);
    if (c.reduceMm > 0.0) {
      EXPECT_EQ(options.written.reduceMillimetres, c.reduceMm);
    }
    // Compared in each row: "--reduce=0.2" sets the millimetres alone and must leave the degrees
    // at their default.
    EXPECT_EQ(options.written.reduceDegrees, c.reduceDegrees);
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
      // The shared option style's messages (cli/).
      {{"a.htr", "-o"}, "-o needs a value"},
      {{"a.htr", "-o", ""}, "-o needs a file name"},
      {{"a.htr", "--out="}, "--out needs a file name"},
      {{"a.htr", "-o", "x", "-o", "y"}, "-o given twice"},
      {{"a.htr", "--fast"}, "unknown option '--fast'"},
      {{"a.htr", "--rows=entire"}, "--rows \"entire\" is neither \"relative\" nor \"whole\""},
      {{"a.htr", "m", "--resample", "0"}, "--resample \"0\" is not a number from 0.001 to 100000"},
      {{"a.htr", "m", "--reduce=fine"},
       "--reduce \"fine\" is neither \"default\" nor a tolerance such as 0.5mm,0.05deg "
       "(millimetres from 0.001 to 1000, degrees from 0.0001 to 10)"},
      {{"a.htr", "m", "--reduce=2000mm"},
       "--reduce \"2000mm\" is neither \"default\" nor a tolerance such as 0.5mm,0.05deg "
       "(millimetres from 0.001 to 1000, degrees from 0.0001 to 10)"},
  };
  for (const auto& c : cases) {
    ViewOptions options;
    std::string error;
    EXPECT_EQ(parseViewOptions(c.args, &options, &error), 0);
    // The whole message is compared, so its wording is fixed here. It names the option as it was
    // typed: "--out=" is reported as "--out", not "--output".
    EXPECT_EQ(error, c.error);
  }
  ViewOptions options;
  std::string error;
  ASSERT_EQ(parseViewOptions({"a.htr", "--help"}, &options, &error), 1);
  EXPECT_TRUE(options.help);
  // Accepted without a capture, although the empty argument list above is refused for lacking one.
  ASSERT_EQ(parseViewOptions({"--version"}, &options, &error), 1);
  EXPECT_TRUE(options.version);
  for (const auto& [text, rows] :
       {std::pair{"relative", POSE_ROWS_RELATIVE}, std::pair{"whole", POSE_ROWS_WHOLE}}) {
    ViewOptions read;
    ASSERT_EQ(parseViewOptions({"a.htr", std::string("--rows=") + text}, &read, &error), 1)
        << error;
    EXPECT_EQ(read.written.rows, rows);
  }
  const std::string help = viewHelp();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with the command name.
  EXPECT_EQ(help.rfind("pellmora-view ", 0), 0u) << help;
  EXPECT_NE(
      help.find("\nusage: pellmora-view CAPTURE.htr [MOTION_DIR] [--take N] [--resample RATE] "
                "[--reduce[=TOL]] [-o OUT.html]\n"),
      std::string::npos)
      << help;
  EXPECT_NE(help.find("-o,--out,--output OUT.html"), std::string::npos) << help;
  EXPECT_NE(help.find("--reduce[=TOL]  "), std::string::npos) << help;
  EXPECT_EQ(versionText(VIEW_COMMAND).rfind("pellmora-view ", 0), 0u);
}

// A page written over its own capture would lose the capture: refused
// however the two names are spelled; a page of another name is fine.
TEST(ParseViewOptions, RefusesAPageThatIsTheCapture) {
  testing::ScratchDir dir;
  const std::string capture = dir.path("take.html");
  testing::writeFile(capture, "[Header]\n");
  // A second name for the same file. The row that uses it is refused only if links are resolved,
  // since the two names differ as text.
  std::filesystem::create_symlink(capture, dir.path("link.htr"));
  const struct {
    std::vector<std::string> args;
    bool refused;
  } cases[] = {
      {{capture}, false},  // the default page is take.html in the current directory
      {{capture, "-o", capture}, true},
      {{capture, "-o", dir.path(".") + "/take.html"}, true},
      {{dir.path("link.htr"), "-o", capture}, true},
      {{capture, "-o", dir.path("page.html")}, false},
      {{dir.path("missing.htr"), "-o", dir.path("missing.htr")}, false},  // nothing to lose
  };
  for (const auto& c : cases) {
    ViewOptions options;
    std::string error;
    // Parsing must accept the refused rows too; the overwrite check comes afterwards.
    ASSERT_EQ(parseViewOptions(c.args, &options, &error), 1) << error;
    EXPECT_EQ(viewOutputIsCapture(options), c.refused) << options.output;
  }
}

}  // namespace
}  // namespace pellmora

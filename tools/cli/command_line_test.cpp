#include "tools/cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellmora {
namespace {

const CommandDescription COMMAND = {"pellmora-demo", "does a demonstration",
                                    "pellmora-demo [-o OUT] FILE..."};

struct Parsed {
  int ok = 0;
  std::string error;
  std::string out;
  std::string count;
  std::vector<std::string> files;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

Parsed parse(std::vector<const char*> args) {
  Parsed p;
  CLI::App app;
  setUpCommandLine(&app, COMMAND, &p.help, &p.version);
  app.add_option("-o,--out", p.out, "where");
  app.add_option("-n,--count", p.count, "how many");
  app.add_flag("-q,--quiet", p.quiet, "quietly");
  app.add_option("FILE", p.files, "inputs");
  p.ok = parseCommandLine(&app, static_cast<int>(args.size()), args.data(), &p.error);
  return p;
}

TEST(CommandLine, ValuesComeInEveryCustomaryForm) {
  const struct {
    std::vector<const char*> args;
    std::string out;
    std::vector<std::string> files;
  } cases[] = {
      {{"-o", "d", "a"}, "d", {"a"}},         {{"-od", "a"}, "d", {"a"}},
      {{"--out", "d", "a"}, "d", {"a"}},      {{"--out=d", "a"}, "d", {"a"}},
      {{"a", "--out=", "b"}, "", {"a", "b"}},  // an empty value, not the next argument
      {{"a", "--out=x=y"}, "x=y", {"a"}},     {{"--", "-o", "--out=d"}, "", {"-o", "--out=d"}},
      {{"a", "-q", "b"}, "", {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 0 ? c.args[0] : "");
    const Parsed p = parse(c.args);
    ASSERT_EQ(p.ok, 1) << p.error;
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.files, c.files);
  }
}

TEST(CommandLine, UsageErrorsNameTheOptionAsGiven) {
  const struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"a", "-o"}, "-o needs a value"},
      {{"a", "--out"}, "--out needs a value"},
      {{"-o", "x", "--out", "y"}, "-o given twice"},
      {{"a", "-x"}, "unknown option '-x'"},
      {{"a", "--frobnicate=3"}, "unknown option '--frobnicate=3'"},
      {{"-n", "--quiet"}, "-n needs a value"},
      {{"a", "--quiet=yes"}, "--quiet takes no value"},
      {{"a", "-n", "1", "-n2"}, "-n given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.ok, 0);
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(CommandLine, HelpAndVersionAreFlagsTheCallerActsOn) {
  Parsed p = parse({"--help", "a"});
  ASSERT_EQ(p.ok, 1);
  EXPECT_TRUE(p.help);
  p = parse({"--version"});
  ASSERT_EQ(p.ok, 1);
  EXPECT_TRUE(p.version);
  EXPECT_EQ(versionText(COMMAND), std::string("pellmora-demo ") + PELLMORA_VERSION + "\n");

  bool help = false;
  bool version = false;
  CLI::App app;
  setUpCommandLine(&app, COMMAND, &help, &version);
  std::string out;
  app.add_option("-o,--out", out, "where the results go")->type_name("OUT");
  const std::string text = app.help();
  EXPECT_EQ(text.rfind(std::string("pellmora-demo ") + PELLMORA_VERSION +
                           ": does a demonstration\nusage: pellmora-demo [-o OUT] FILE...\n",
                       0),
            0u)
      << text;
  for (const char* option : {"-h,--help", "--version", "-o,--out OUT"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option << "\n" << text;
  }
  EXPECT_EQ(usageErrorText(COMMAND, "no file given"),
            "pellmora-demo: no file given\nusage: pellmora-demo [-o OUT] FILE...\n"
            "Try 'pellmora-demo --help' for every option.\n");
}

TEST(CommandLine, WholeNumbersAreCheckedWhole) {
  int value = -1;
  std::string error;
  EXPECT_EQ(parseWholeNumber("8", "--jobs", 1, 256, &value, &error), 1);
  EXPECT_EQ(value, 8);
  for (const char* bad : {"", "0", "257", "3x", "-1", " 4", "99999999999"}) {
    EXPECT_EQ(parseWholeNumber(bad, "--jobs", 1, 256, &value, &error), 0) << bad;
    EXPECT_EQ(error, std::string("--jobs needs a whole number from 1 to 256, not '") + bad + "'");
  }
  EXPECT_EQ(value, 8);
  // The text core's whole-word rule: a '+' and leading zeros are allowed.
  EXPECT_EQ(parseWholeNumber("+016", "--jobs", 1, 256, &value, &error), 1);
  EXPECT_EQ(value, 16);
  for (const char* bad : {"+", "+-4", "4294967304", "-2147483649"}) {
    EXPECT_EQ(parseWholeNumber(bad, "--jobs", 1, 256, &value, &error), 0) << bad;
  }
  EXPECT_EQ(value, 16);
}

}  // namespace
}  // namespace pellmora

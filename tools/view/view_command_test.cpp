// The pellmora-view command as a user runs it: where its page goes and what it says
// when it cannot.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pellmora/testing/output_targets.h"
#include "pellmora/testing/scratch_dir.h"

namespace {

const std::string WALK = std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr";

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ViewRun {
  int exitCode;
  std::string err;
};

// Runs pellmora-view with `args` (already quoted for the shell) after `setup`
// (shell commands, e.g. limits).
ViewRun runView(const pellmora::testing::ScratchDir& scratch, const std::string& args,
                const std::string& setup = "") {
  const std::string err = scratch.path("stderr");
  const std::string command = setup + "'" + PELLMORA_VIEW_PATH + "' " + args + " >'" +
                              scratch.path("stdout") + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(err)};
}

std::size_t entriesOf(const std::string& dir) {
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++entries;
  }
  return entries;
}

// The page is written under a name of its own: whatever has the name an
// earlier version used, or another run's temporary, is no obstacle and stays.
TEST(ViewCommand, TemporaryNameIsTheRunsOwn) {
  pellmora::testing::ScratchDir scratch;
  const std::string page = scratch.path("walk.html");
  std::filesystem::create_directory(page + ".tmp-pellmora-view");
  const ViewRun run = runView(scratch, "'" + WALK + "' -o '" + page + "'");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(readText(page).find("</html>"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(page + ".tmp-pellmora-view"));
  EXPECT_EQ(entriesOf(scratch.path("")), 4u);  // page, that directory, stdout, stderr
}

// A page that cannot be written whole leaves the earlier one as it was, and
// no temporary (files limited to 512 bytes, SIGXFSZ ignored: EFBIG).
TEST(ViewCommand, AFailedWriteKeepsTheEarlierPage) {
  pellmora::testing::ScratchDir scratch;
  const std::string page = scratch.path("walk.html");
  const std::string earlier = "<html>an earlier page</html>\n";
  {
    std::ofstream out(page, std::ios::binary);
    out << earlier;
  }
  const ViewRun run =
      runView(scratch, "'" + WALK + "' -o '" + page + "'", "trap '' XFSZ; ulimit -f 1; ");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "pellmora-view: cannot write " + page + "\n");
  EXPECT_EQ(readText(page), earlier);
  EXPECT_EQ(entriesOf(scratch.path("")), 3u);  // page, stdout, stderr
}

// A capture that cannot be opened or read: the message names the system's reason.
TEST(ViewCommand, CannotOpenSaysWhy) {
  pellmora::testing::ScratchDir scratch;
  const struct {
    std::string capture;
    const char* said;
  } cases[] = {
      {scratch.path("absent.htr"), "cannot open %: No such file or directory"},
      {scratch.path(""), "cannot read %: Is a directory"},
  };
  for (const auto& c : cases) {
    const ViewRun run = runView(scratch, "'" + c.capture + "' -o '" + scratch.path("x.html") + "'");
    EXPECT_EQ(run.exitCode, 1);
    std::string said = c.said;
    said.replace(said.find('%'), 1, c.capture);
    EXPECT_EQ(run.err, "pellmora-view: " + said + "\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.path("x.html")));
  }
}

// Many segments outside the hierarchy make one line on stderr, not one each.
TEST(ViewCommand, ManySegmentsOutsideTheHierarchyAreOneLine) {
  pellmora::testing::ScratchDir scratch;
  std::string text =
      "[Header]\nNumFrames 1\n[SegmentNames&Hierarchy]\nA GLOBAL\n[BasePosition]\n"
      "A 0 0 0 0 0 0 1\n";
  for (int i = 1; i <= 63; ++i) text += "S" + std::to_string(i) + " 0 1 0 0 0 0 1\n";
  text += "[A]\n1 0 0 0 0 0 0 1\n";
  for (int i = 1; i <= 63; ++i) text += "[S" + std::to_string(i) + "]\n1 0 0 0 0 0 0 1\n";
  const std::string capture = scratch.path("outside.htr");
  {
    std::ofstream out(capture, std::ios::binary);
    out << text;
  }
  const ViewRun run = runView(scratch, "'" + capture + "' -o '" + scratch.path("x.html") + "'");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "pellmora-view: warning: 63 segments are not in the hierarchy; they hang from GLOBAL: "
            "S1, S2, S3, S4, S5 and 58 more\n");
}

// -o replaces only a regular file; "-" and /dev/stdout write the page to standard
// output, the summary then to standard error.
TEST(ViewCommand, OutputPathKinds) {
  pellmora::testing::ScratchDir scratch;
  const std::string path = scratch.path("target.html");
  ASSERT_EQ(runView(scratch, "'" + WALK + "' -o '" + path + "'").exitCode, 0);
  const std::string page = readText(path);
  for (const char* standard : {"-", "/dev/stdout"}) {
    const ViewRun run = runView(scratch, "'" + WALK + "' -o " + standard);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readText(scratch.path("stdout")), page) << standard;
    EXPECT_NE(run.err.find(" frames, "), std::string::npos) << run.err;
  }
  pellmora::testing::expectOutputTargetTable(path, scratch.path("linked"), [&] {
    const ViewRun run = runView(scratch, "'" + WALK + "' -o '" + path + "'");
    return std::make_pair(run.exitCode, run.err);
  });
}

}  // namespace

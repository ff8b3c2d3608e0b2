// pellmora-host as a user and a script run it: bad captures and output directories, the
// check, warnings, --strict, --quiet, --json, batches, --per-capture, --no-clobber and
// --jobs. The tests depend on the check's finding codes, not on its message texts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "host/host_run_fixture.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/streamed_scan.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using testing::HostRun;
using testing::runHost;
const auto& quoted = testing::shellQuoted;

using nlohmann::json;

const std::string SAMPLE = std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr";
constexpr std::size_t SAMPLE_FILES = 21;

// Two segments with rows, as small as a capture gets.
const char* const TWO_SEGMENTS =
    "[Header]\nNumFrames 2\nDataFrameRate 25\n[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
    "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
    "[A]\n1 1 2 3 0 0 0 1\n2 1 2 3 0 0 0 1\n[B]\n1 4 5 6 0 0 0 1\n2 4 5 6 0 0 0 1\n"
    "[EndOfFile]\n";

const char* const BVH =
    "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Xrotation Yrotation Zrotation\n}\n"
    "MOTION\nFrames: 1\nFrame Time: 0.04\n0 0 0\n";

// The same without NumFrames: every file is written with no keys.
std::string withoutFrameCount() {
  std::string text = TWO_SEGMENTS;
  text.erase(text.find("NumFrames 2\n"), 12);
  return text;
}

// `text` with segment B renamed to `name`.
std::string renamedB(std::string text, const std::string& name) {
  for (const char* from : {"\nB ", "[B]"}) {
    const std::string to = std::string(from).replace(1, 1, name);  // B is the second byte
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, 3, to);
  }
  return text;
}

std::vector<std::string> codesOf(const json& capture) {
  std::vector<std::string> codes;
  for (const json& finding : capture.at("findings")) codes.push_back(finding.at("code"));
  return codes;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& x : list) {
    if (x == item) return true;
  }
  return false;
}

class HostCommand : public ::testing::Test {
 protected:
  // The capture `name` in the scratch directory, holding `text`.
  std::string capture(const std::string& name, const std::string& text) const {
    std::string path = inputs.path(name);
    testing::writeFile(path, text);
    return path;
  }
  std::string outArgument() const {
    return "-o " + quoted(testing::dirOf(out));
  }
  std::size_t outFiles() const {
    return testing::listDir(testing::dirOf(out)).size();
  }

  testing::ScratchDir out;
  testing::ScratchDir inputs;
  testing::ScratchDir scratch;
};

// Each bad capture gets an error or warnings of its own and exit status 1; the captures
// after it still run.
TEST_F(HostCommand, BadCapturesAreSaidAndFailTheRun) {
  std::string binary =
      "\x7f"
      "ELF\x02\x01\x01";
  for (int i = 0; i < 200; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
  ::mkdir(inputs.path("batch").c_str(), 0755);
  ::mkdir(inputs.path("batch/folder.htr").c_str(), 0755);
  ::mkdir(inputs.path("no-captures").c_str(), 0755);
  testing::writeFile(inputs.path("no-captures/readme.txt"), "text");
  const struct {
    const char* what;
    std::string argument;
    std::string path;   // as reported
    const char* error;  // on stderr; "" when a finding says it
    const char* code;   // in the JSON's findings; "" when the capture is not read
  } cases[] = {
      {"missing", inputs.path("typo.htr"), inputs.path("typo.htr"), "No such file or directory",
       ""},
      {"directory", inputs.path("batch"), inputs.path("batch/folder.htr"), "Is a directory", ""},
      {"directory of no capture", inputs.path("no-captures"), inputs.path("no-captures"), "*.htr",
       ""},
      {"empty", capture("empty.htr", ""), inputs.path("empty.htr"), "no motion file written",
       "not-htr"},
      {"binary", capture("binary.htr", binary), inputs.path("binary.htr"), "no motion file written",
       "not-htr"},
      {"BVH text refused",
       capture("walk-bvh.htr",
               [] {
                 std::string text = BVH;
                 return text.replace(text.find("Xrotation"), 9, "Wrotation");
               }()),
       inputs.path("walk-bvh.htr"), "no motion file written", "bvh-unknown-channel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HostRun r =
        runHost(scratch, outArgument() + " " + quoted(c.argument) + " " + quoted(SAMPLE));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("pellmora-host: " + c.path + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    if (*c.code != '\0') {
      EXPECT_NE(r.out.find(std::string("  warning ") + c.code), std::string::npos) << r.out;
    }
    EXPECT_EQ(outFiles(), SAMPLE_FILES);

    const HostRun j = runHost(
        scratch, "--json " + outArgument() + " " + quoted(c.argument) + " " + quoted(SAMPLE));
    EXPECT_EQ(j.status, 1);
    const json report = json::parse(j.out);
    EXPECT_EQ(report.at("exitStatus"), 1);
    const json& first = report.at("captures").at(0);
    EXPECT_EQ(first.at("path"), c.path);
    EXPECT_EQ(first.at("failed"), true);
    if (*c.code == '\0') {
      EXPECT_EQ(first.at("read"), false);
      EXPECT_NE(first.at("error").get<std::string>().find(c.error), std::string::npos);
      EXPECT_FALSE(first.contains("conversion"));
    } else {
      EXPECT_TRUE(contains(codesOf(first), c.code)) << first.dump();
      EXPECT_EQ(first.at("conversion").at("created").size(), 0u);
    }
    EXPECT_EQ(report.at("captures").back().at("failed"), false);
  }
}

// A BVH capture is known by its first word, whatever its name; a directory
// gives its *.bvh files in any case beside its *.htr ones. Each is checked,
// converted and proved as an HTR capture is.
TEST_F(HostCommand, BvhCapturesConvertByFileAndFromDirectories) {
  ::mkdir(inputs.path("mixed").c_str(), 0755);
  const std::string named = capture("mixed/Walk.BVH", BVH);
  std::string other = BVH;
  other.replace(other.find("Hips"), 4, "Root");
  capture("mixed/misnamed.htr", other);
  capture("mixed/notes.txt", BVH);
  const HostRun r =
      runHost(scratch, "--json --verify=0.1 " + outArgument() + " " + quoted(inputs.path("mixed")));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const json report = json::parse(r.out);
  ASSERT_EQ(report.at("captures").size(), 2u);
  EXPECT_EQ(report.at("captures").at(0).at("path"), named);
  for (const json& c : report.at("captures")) {
    EXPECT_EQ(c.at("failed"), false) << c.dump();
    EXPECT_EQ(c.at("conversion").at("created").size(), 1u) << c.dump();
  }
  EXPECT_EQ(testing::listDir(testing::dirOf(out)),
            (std::vector<std::string>{"Hips.mot", "Root.mot"}));
}

TEST_F(HostCommand, UnreadableCaptureIsNotRun) {
  if (::geteuid() != 0) {
    const std::string path = capture("locked.htr", TWO_SEGMENTS);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const HostRun r = runHost(scratch, outArgument() + " " + quoted(path));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(path + ": cannot read the capture: Permission denied"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("result"), std::string::npos) << r.out;
    EXPECT_EQ(outFiles(), 0u);
    return;
  }
  // Permission bits do not stop root: run the host as nobody instead. The checkout may
  // live where nobody cannot go (a mode-0700 home or mktemp folder), so the host and the
  // module run from copies in a scratch folder of this test's own.
  const std::string asNobody = "setpriv --reuid 65534 --regid 65534 --clear-groups";
  if (std::system((asNobody + " true 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "running as root without setpriv: a mode-000 file is readable";
  const testing::ScratchDir reachable;
  const std::string host = reachable.path("pellmora-host");
  const std::string module = reachable.path("pellmora.so");
  const std::string output = reachable.path("out");
  std::filesystem::copy_file(PELLMORA_HOST_PATH, host);
  std::filesystem::copy_file(PELLMORA_MODULE_PATH, module);
  ASSERT_EQ(::mkdir(output.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(output.c_str(), 0777), 0);  // whatever the umask
  ASSERT_EQ(::chmod(testing::dirOf(reachable).c_str(), 0755), 0);
  const std::string path = reachable.path("locked.htr");
  testing::writeFile(path, TWO_SEGMENTS);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const std::string canReach = asNobody + " sh -c 'test -x \"$0\" && test -r \"$1\" && " +
                               "test -w \"$2\"' " + quoted(host) + " " + quoted(module) + " " +
                               quoted(output) + " 2>/dev/null";
  if (std::system(canReach.c_str()) != 0) {
    GTEST_SKIP() << "nobody cannot enter " << testing::dirOf(reachable)
                 << ": a folder above it is closed to other users (set TMPDIR to one that is not)";
  }
  const HostRun r =
      runHost(scratch, "--module " + quoted(module) + " -o " + quoted(output) + " " + quoted(path),
              asNobody, "", host);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find(path + ": cannot read the capture: Permission denied"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("result"), std::string::npos) << r.out;
  EXPECT_TRUE(testing::listDir(output).empty());
}

// `--module NAME` without a slash is the file NAME in the current directory, never a
// library of that name on the search path.
TEST_F(HostCommand, ModuleWithoutASlashIsAFileHere) {
  std::filesystem::copy_file(PELLMORA_MODULE_PATH, inputs.path("pellmora.so"));
  const std::string path = capture("small.htr", TWO_SEGMENTS);
  const struct {
    const char* module;
    int status;
    const char* error;  // on stderr
  } cases[] = {
      {"pellmora.so", 0, ""},
      // On the library path, but not here.
      {"libm.so.6", 2, "cannot load module libm.so.6: ./libm.so.6: cannot open shared object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const HostRun r = runHost(
        scratch, std::string("--module ") + c.module + " " + outArgument() + " " + quoted(path),
        "cd " + quoted(testing::dirOf(inputs)) + " &&");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  EXPECT_EQ(outFiles(), 2u);
}

TEST_F(HostCommand, OutputDirectoryThatCannotBeWrittenIsRefusedBeforeAnyRun) {
  std::string prefix;
  if (::geteuid() == 0) {
    // Root writes through permission bits: make the directory a read-only mount instead.
    prefix = "unshare -m sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"' " +
             quoted(testing::dirOf(out));
    if (std::system((prefix + " true 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "running as root without a way to make a read-only mount";
  } else {
    ASSERT_EQ(::chmod(testing::dirOf(out).c_str(), 0555), 0);
  }
  const HostRun r = runHost(scratch, outArgument() + " " + quoted(SAMPLE), prefix);
  ::chmod(testing::dirOf(out).c_str(), 0755);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("output directory " + testing::dirOf(out) + " is not writable: "),
            std::string::npos)
      << r.err;
  const bool reason = r.err.find("Permission denied") != std::string::npos ||
                      r.err.find("Read-only file system") != std::string::npos;
  EXPECT_TRUE(reason) << r.err;
  EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;  // not a usage error
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(outFiles(), 0u);
}

// An output directory that is missing or no directory is said in the one wording, as
// no usage error: no usage line, no pointer to --help.
TEST_F(HostCommand, OutputDirectoryThatIsNotThereIsSaidPlainly) {
  testing::writeFile(inputs.path("a-file"), "text");
  const struct {
    std::string dir;
    const char* reason;
  } cases[] = {
      {inputs.path("absent"), "No such file or directory"},
      {inputs.path("absent/deeper"), "No such file or directory"},
      {inputs.path("a-file"), "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    const HostRun r = runHost(scratch, "-o " + quoted(c.dir) + " " + quoted(SAMPLE));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "pellmora-host: output directory " + c.dir + " is not writable: " + c.reason + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// Under --json every exit prints exactly one JSON document on standard output, an exit
// with status 2 too, and it carries the error; standard error still says it.
TEST_F(HostCommand, JsonGivesOneDocumentOnEveryExit) {
  const std::string small = capture("small.htr", TWO_SEGMENTS);
  const std::string noCount = capture("no-count.htr", withoutFrameCount());
  const std::string to = " " + outArgument() + " ";
  const struct {
    const char* what;
    std::string arguments;
    int status;
    const char* mode;   // null: the command line could not be read
    const char* error;  // in the document's "error" and on stderr; "" for none
  } cases[] = {
      {"converted", "--json" + to + quoted(small), 0, "convert", ""},
      {"failed capture", "--json" + to + quoted(inputs.path("gone.htr")), 1, "convert", ""},
      {"check with a warning", "--check --json " + quoted(noCount), 1, "check", ""},
      {"no capture", "--json" + to, 2, nullptr, "no capture given"},
      {"unknown option", "--json --frobnicate" + to + quoted(small), 2, nullptr,
       "unknown option '--frobnicate'"},
      {"value missing", quoted(small) + " --json -o", 2, nullptr, "-o needs a value"},
      {"-o=", "--json -o=x " + quoted(small), 2, nullptr, "-o=x: a short option takes no '='"},
      {"--list", "--json --list", 2, nullptr, "--list prints the server table as text"},
      {"output directory", "--json -o " + quoted(inputs.path("absent")) + " " + quoted(small), 2,
       "convert", "output directory "},
      {"module", "--json --module " + quoted(inputs.path("absent.so")) + to + quoted(small), 2,
       "convert", "cannot load module "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HostRun r = runHost(scratch, c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    json document;
    ASSERT_NO_THROW(document = json::parse(r.out)) << r.out;  // one document, nothing else
    EXPECT_EQ(document.at("program"), "pellmora-host");
    EXPECT_EQ(document.at("exitStatus"), c.status);
    EXPECT_EQ(document.at("mode"), c.mode == nullptr ? json(nullptr) : json(c.mode));
    if (*c.error == '\0') {
      EXPECT_TRUE(document.at("error").is_null()) << document.dump();
      EXPECT_EQ(document.at("captures").size(), 1u);
    } else {
      const std::string error = document.at("error");
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      EXPECT_TRUE(document.at("captures").empty());
      EXPECT_NE(r.err.find("pellmora-host: " + error + "\n"), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(outFiles(), 2u);
}

// `-o=o1` would write into a folder named "=o1": never what was meant, so a usage error.
TEST_F(HostCommand, ShortOptionWithEqualsIsRefused) {
  ASSERT_EQ(::mkdir(inputs.path("=o1").c_str(), 0755), 0);  // even when there is one
  const std::string path = capture("small.htr", TWO_SEGMENTS);
  const struct {
    std::string arguments;
    const char* error;
  } cases[] = {
      {"-o=o1 " + quoted(path), "-o=o1: a short option takes no '=': write -o o1 or --out=o1"},
      {"-qo=o1 " + quoted(path), "-qo=o1: a short option takes no '=': write -o o1 or --out=o1"},
      {"-j=2 " + quoted(path), "-j=2: a short option takes no '=': write -j 2 or --jobs=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const HostRun r = runHost(scratch, c.arguments, "cd " + quoted(testing::dirOf(inputs)) + " &&");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string("pellmora-host: ") + c.error + "\nusage: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Try 'pellmora-host --help'"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(testing::listDir(inputs.path("=o1")).empty());
}

TEST_F(HostCommand, WarningsFollowTheResultAndStrictRefuses) {
  const std::string path = capture("no-count.htr", withoutFrameCount());
  const HostRun r = runHost(scratch, outArgument() + " " + quoted(path));
  // Converted as the module does, files without keys, but a failure all the same.
  EXPECT_EQ(r.status, 1) << r.err;
  const std::size_t result = r.out.find("result 0:");
  const std::size_t warning = r.out.find("warning no-frame-count");
  ASSERT_NE(warning, std::string::npos) << r.out;
  EXPECT_LT(result, warning);
  EXPECT_EQ(outFiles(), 2u);

  testing::ScratchDir strictOut;
  const HostRun s = runHost(scratch, "--strict -o " + quoted(testing::dirOf(strictOut)) + " " +
                                         quoted(path) + " " + quoted(SAMPLE));
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find(path + ": not converted: --strict"), std::string::npos) << s.err;
  EXPECT_NE(s.out.find("warning no-frame-count"), std::string::npos) << s.out;
  // Nothing of the refused capture, all of the clean one.
  EXPECT_EQ(testing::listDir(testing::dirOf(strictOut)).size(), SAMPLE_FILES);
  EXPECT_FALSE(testing::fileExists(strictOut.path("A.mot")));
}

TEST_F(HostCommand, CheckReportsAndWritesNothing) {
  const std::string bad = capture("no-count.htr", withoutFrameCount());
  // No module is needed and the output directory is not used.
  const std::string noModule = "--module " + quoted(scratch.path("absent.so"));
  const HostRun clean = runHost(scratch, "--check " + noModule + " " + quoted(SAMPLE));
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out.rfind(SAMPLE + "\n  NumFrames 300, DataFrameRate 30,", 0), 0u) << clean.out;
  EXPECT_NE(clean.out.find("Hips -> Hips.mot: 300 rows, frames 1 to 300\n"), std::string::npos);
  EXPECT_NE(clean.out.find("  0 warnings, "), std::string::npos) << clean.out;

  const HostRun r = runHost(scratch, "--check " + outArgument() + " " + quoted(bad) + " " +
                                         quoted(SAMPLE) + " " + quoted(inputs.path("gone.htr")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("warning no-frame-count"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("gone.htr: cannot read the capture: No such file or directory"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(outFiles(), 0u);

  const json report = json::parse(runHost(scratch, "--check --json " + quoted(bad)).out);
  EXPECT_EQ(report.at("mode"), "check");
  const json& first = report.at("captures").at(0);
  EXPECT_TRUE(contains(codesOf(first), "no-frame-count"));
  EXPECT_TRUE(first.at("header").at("NumFrames").is_null());
  EXPECT_EQ(first.at("header").at("DataFrameRate"), 25.0);
  EXPECT_EQ(first.at("segments").size(), 2u);
  EXPECT_EQ(first.at("segments").at(1).at("file"), "B.mot");
  EXPECT_FALSE(first.contains("conversion"));
}

// An order the converter does not know: the report says what the conversion
// uses instead, in the text and in the JSON, also from a child process.
TEST_F(HostCommand, ReportsTheRotationOrderTheConversionUses) {
  std::string text = TWO_SEGMENTS;
  text.insert(text.find("[BasePosition]"), "EulerRotationOrder XZZ\n");
  const std::string path = capture("xzz.htr", text);
  const HostRun r = runHost(scratch, "--check " + quoted(path));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("EulerRotationOrder XZZ (uses ZYX), RotationUnits absent,"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("warning unknown-entry: EulerRotationOrder XZZ on line "), std::string::npos)
      << r.out;
  for (const char* jobs : {"", "--jobs 2 "}) {
    const json report = json::parse(runHost(scratch, std::string("--check --json ") + jobs +
                                                         quoted(path) + " " + quoted(SAMPLE))
                                        .out);
    const json& first = report.at("captures").at(0);
    EXPECT_TRUE(contains(codesOf(first), "unknown-entry")) << jobs;
    EXPECT_EQ(first.at("header").at("EulerRotationOrder"), "XZZ") << jobs;
    EXPECT_EQ(first.at("conversionUses").at("EulerRotationOrder"), "ZYX") << jobs;
    EXPECT_EQ(first.at("conversionUses").at("RotationUnits"), "Degrees") << jobs;
  }
}

TEST_F(HostCommand, QuietPrintsOnlyWarningsAndErrors) {
  const std::string bad = capture("no-count.htr", withoutFrameCount());
  const HostRun clean = runHost(scratch, "-q " + outArgument() + " " + quoted(SAMPLE));
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");
  const HostRun r = runHost(scratch, "--quiet " + outArgument() + " " + quoted(bad) + " " +
                                         quoted(SAMPLE) + " " + quoted(inputs.path("gone.htr")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind(bad + "\n  warning no-frame-count", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("result"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("note "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(SAMPLE), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("gone.htr: cannot read"), std::string::npos) << r.err;
}

TEST_F(HostCommand, JsonCarriesEveryCaptureInArgumentOrder) {
  const std::string bad = capture("no-count.htr", withoutFrameCount());
  const HostRun r = runHost(scratch, "--json " + outArgument() + " " + quoted(SAMPLE) + " " +
                                         quoted(bad) + " " + quoted(inputs.path("gone.htr")));
  EXPECT_EQ(r.status, 1);
  const json report = json::parse(r.out);
  EXPECT_EQ(report.at("program"), "pellmora-host");
  EXPECT_EQ(report.at("version"), PELLMORA_VERSION);
  EXPECT_EQ(report.at("mode"), "convert");
  EXPECT_EQ(report.at("exitStatus"), 1);
  const json& captures = report.at("captures");
  ASSERT_EQ(captures.size(), 3u);
  EXPECT_EQ(captures[0].at("path"), SAMPLE);
  EXPECT_EQ(captures[0].at("header").at("NumFrames"), 300);
  EXPECT_EQ(captures[0].at("frameBase"), 1);
  EXPECT_EQ(captures[0].at("segments").size(), SAMPLE_FILES);
  EXPECT_EQ(captures[0].at("warnings"), 0);
  const json& conversion = captures[0].at("conversion");
  EXPECT_EQ(conversion.at("result"), 0);
  EXPECT_EQ(conversion.at("created").size(), SAMPLE_FILES);
  EXPECT_EQ(conversion.at("created").at(0), testing::prefixOf(out) + "Chest.mot");
  EXPECT_EQ(conversion.at("replaced").size(), 0u);
  EXPECT_EQ(captures[0].at("failed"), false);
  EXPECT_TRUE(contains(codesOf(captures[1]), "no-frame-count"));
  EXPECT_EQ(captures[1].at("conversion").at("created").size(), 2u);
  EXPECT_EQ(captures[2].at("read"), false);

  const json again =
      json::parse(runHost(scratch, "--json " + outArgument() + " " + quoted(SAMPLE)).out);
  EXPECT_EQ(again.at("exitStatus"), 0);
  EXPECT_EQ(again.at("captures").at(0).at("conversion").at("replaced").size(), SAMPLE_FILES);
}

TEST_F(HostCommand, DirectoryMeansItsCapturesInNameOrder) {
  ::mkdir(inputs.path("batch").c_str(), 0755);
  for (const char* name : {"b.htr", "a.HTR", "A.htr", "c.txt", "d.htr.bak"}) {
    testing::writeFile(inputs.path(std::string("batch/") + name), TWO_SEGMENTS);
  }
  const HostRun r = runHost(scratch, "--check " + quoted(inputs.path("batch")));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string dir = inputs.path("batch") + "/";
  const std::size_t first = r.out.find(dir + "A.htr\n");
  const std::size_t second = r.out.find(dir + "a.HTR\n");
  const std::size_t third = r.out.find(dir + "b.htr\n");
  ASSERT_NE(first, std::string::npos) << r.out;
  ASSERT_NE(second, std::string::npos) << r.out;
  ASSERT_NE(third, std::string::npos) << r.out;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(r.out.find("c.txt"), std::string::npos);
  EXPECT_EQ(r.out.find("d.htr.bak"), std::string::npos);
}

// A directory takes a capture whose name ends in .htr in any letter case.
TEST_F(HostCommand, DirectoryTakesHtrInAnyLetterCase) {
  ::mkdir(inputs.path("cased").c_str(), 0755);
  for (const char* name : {"c.Htr", "d.hTR", "e.htrx", "f.ht"}) {
    testing::writeFile(inputs.path(std::string("cased/") + name), TWO_SEGMENTS);
  }
  const HostRun r = runHost(scratch, "--check " + quoted(inputs.path("cased")));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string dir = inputs.path("cased") + "/";
  EXPECT_NE(r.out.find(dir + "c.Htr\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(dir + "d.hTR\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("e.htrx"), std::string::npos);
  EXPECT_EQ(r.out.find("f.ht"), std::string::npos);
}

// Takes, --take, --fill-gaps, and captures written but not as meant.
TEST_F(HostCommand, TakesFillGapsAndFilesWrittenButNotAsMeant) {
  std::string takes = TWO_SEGMENTS;
  takes.insert(takes.find("[EndOfFile]"), "[A]\n1 7 7 7 0 0 0 1\n[B]\n1 8 8 8 0 0 0 1\n");
  std::string marked = TWO_SEGMENTS;
  marked.replace(marked.find("2 1 2 3 0 0 0 1"), 15, "2 9999999 2 3 0 0 0 1");
  std::string cut = TWO_SEGMENTS;
  cut.erase(cut.find("2 4 5 6 0 0 0 1") + 5);
  const struct {
    const char* what;
    std::string text;
    std::string options;
    int status;
    std::vector<std::string> files;
  } cases[] = {
      {"every take", takes, "", 0, {"A.mot", "A.take2.mot", "B.mot", "B.take2.mot"}},
      {"take 2 alone", takes, "--take 2", 0, {"A.take2.mot", "B.take2.mot"}},
      {"a take the capture lacks", takes, "--take 3", 1, {}},
      {"take 0 is no take", takes, "--take 0", 2, {}},
      {"marked rows as they are", marked, "", 0, {"A.mot", "B.mot"}},
      {"marked rows filled", marked, "--fill-gaps", 0, {"A.mot", "B.mot"}},
      {"cut short: written, and a failure", cut, "", 1, {"A.mot", "B.mot"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir to;
    const std::string path = capture("case.htr", c.text);
    const HostRun r =
        runHost(scratch, c.options + " -o " + quoted(testing::dirOf(to)) + " " + quoted(path));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(testing::listDir(testing::dirOf(to)), c.files);
    if (c.text == marked) {
      const bool filled = !c.options.empty();
      EXPECT_EQ(testing::readFile(to.path("A.mot")).find("999.9999") == std::string::npos, filled);
      // The warning stands until --fill-gaps answers it with what was done.
      EXPECT_EQ(r.out.find("warning missing-data") != std::string::npos, !filled) << r.out;
      EXPECT_EQ(r.out.find("  --fill-gaps: 1 row holding the missing-data marker filled") !=
                    std::string::npos,
                filled)
          << r.out;
    }
  }
  const HostRun j = runHost(scratch, "--check --json " + quoted(capture("takes.htr", takes)));
  EXPECT_EQ(j.status, 0) << j.err;
  const json report = json::parse(j.out).at("captures").at(0);
  EXPECT_EQ(report.at("takes"), 2);
  const json& a = report.at("segments").at(0).at("takes");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a.at(1).at("take"), 2);
  EXPECT_EQ(a.at(1).at("rows"), 1);
  EXPECT_EQ(a.at(1).at("firstFrame"), 1);
  EXPECT_EQ(a.at(1).at("lastFrame"), 1);
  EXPECT_EQ(a.at(1).at("frames"), 1);
  EXPECT_EQ(a.at(1).at("file"), "A.take2.mot");
  bool noted = false;
  for (const json& f : report.at("findings")) {
    if (f.at("code") == "takes") noted = f.at("level") == "note" && f.at("count") == 2;
    EXPECT_NE(f.at("code"), "repeated-section");
  }
  EXPECT_TRUE(noted) << j.out;
}

// The findings that advise an option write it as the host takes it, from the module's run
// (its report in the JSON) and from --check alike.
TEST_F(HostCommand, FindingsSpellTheOptionsTheyAdviseAsTheHostTakesThem) {
  std::string takes = TWO_SEGMENTS;
  takes.insert(takes.find("[EndOfFile]"), "[A]\n1 7 7 7 0 0 0 1\n[B]\n1 8 8 8 0 0 0 1\n");
  std::string marked = TWO_SEGMENTS;
  marked.replace(marked.find("2 1 2 3 0 0 0 1"), 15, "2 9999999 2 3 0 0 0 1");
  const struct {
    std::string text;
    const char* words;
  } cases[] = {
      {takes, "; pellmora-host --take N converts take N alone"},
      {marked, "; convert with --fill-gaps (Python: fill_gaps=True) to fill them from the nearest"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"--check", "-o"}) {
      SCOPED_TRACE(std::string(mode) + " " + c.words);
      testing::ScratchDir to;
      const std::string options =
          std::string(mode) == "-o" ? "--json -o " + quoted(testing::dirOf(to)) : "--check";
      for (const std::string more : {"", " --json"}) {
        if (more.empty() && std::string(mode) == "-o") continue;  // the text names notes only
        const HostRun r =
            runHost(scratch, options + more + " " + quoted(capture("advice.htr", c.text)));
        EXPECT_LE(r.status, 1) << r.err;
        EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
      }
    }
  }
}

TEST_F(HostCommand, PerCaptureKeepsSameNamedSegmentsApart) {
  const std::string one = capture("one.htr", TWO_SEGMENTS);
  const std::string two = capture("two.htr", TWO_SEGMENTS);
  const HostRun r =
      runHost(scratch, "--per-capture " + outArgument() + " " + quoted(one) + " " + quoted(two));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::listDir(testing::dirOf(out)), (std::vector<std::string>{"one", "two"}));
  for (const char* dir : {"one", "two"}) {
    EXPECT_EQ(testing::listDir(out.path(dir)), (std::vector<std::string>{"A.mot", "B.mot"}));
  }
  EXPECT_NE(r.out.find("created  " + out.path("two") + "/A.mot"), std::string::npos) << r.out;
}

// Captures of one run that would write the same motion file into the one folder: the run
// is refused before anything is written (exit 2), naming the captures and the files they
// share, unless their files are kept apart or let replace each other's.
TEST_F(HostCommand, CapturesThatWouldShareFilesAreRefused) {
  const std::string one = quoted(capture("one.htr", TWO_SEGMENTS));
  const std::string two = quoted(capture("two.htr", TWO_SEGMENTS));
  const std::string lower = quoted(capture("lower.htr", renamedB(TWO_SEGMENTS, "b")));
  const std::string c = quoted(capture("c.htr", renamedB(TWO_SEGMENTS, "C")));
  const std::string gone = quoted(inputs.path("gone.htr"));
  const std::string sample = quoted(SAMPLE);
  const struct {
    std::string arguments;
    const char* shared;  // the captures and files the refusal names; null: not refused
    int status;
    std::size_t files;  // in the output folder afterwards
  } cases[] = {
      {one + " " + two, "one.htr, ", 2, 0},
      {"-j 2 " + one + " " + two, "two.htr (2 files: A.mot, B.mot)", 2, 0},
      {one + " " + lower, "lower.htr (2 files: A.mot, B.mot)", 2, 0},  // B.mot and b.mot
      {one + " " + one, "one.htr (2 files: A.mot, B.mot)", 2, 0},
      {one + " " + sample + " " + c, "c.htr (1 file: A.mot)", 2, 0},
      {one + " " + sample, nullptr, 0, 2 + SAMPLE_FILES},
      {gone + " " + one + " " + sample, nullptr, 1, 2 + SAMPLE_FILES},
      {"--per-capture " + one + " " + two, nullptr, 0, 2},
      {"--replace-across-captures " + one + " " + two, nullptr, 0, 2},
      {"--replace-across-captures -j 2 " + one + " " + two, nullptr, 0, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.arguments);
    std::filesystem::remove_all(testing::dirOf(out));
    std::filesystem::create_directory(testing::dirOf(out));
    const HostRun r = runHost(scratch, outArgument() + " " + k.arguments);
    EXPECT_EQ(r.status, k.status) << r.err;
    EXPECT_EQ(outFiles(), k.files);
    const std::size_t at = r.err.find("would write the same motion files into");
    if (k.shared == nullptr) {
      EXPECT_EQ(at, std::string::npos) << r.err;
      continue;
    }
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(k.shared), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--per-capture"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Under --json the one document carries the refusal; --check writes nothing and is not
  // refused.
  const json refused =
      json::parse(runHost(scratch, "--json " + outArgument() + " " + one + " " + two).out);
  EXPECT_EQ(refused.at("exitStatus"), 2);
  EXPECT_TRUE(refused.at("captures").empty());
  EXPECT_NE(refused.at("error").get<std::string>().find("one.htr"), std::string::npos);
  const HostRun checked = runHost(scratch, "--check " + outArgument() + " " + one + " " + two);
  EXPECT_NE(checked.status, 2) << checked.err;
  EXPECT_EQ(checked.err.find("would write the same"), std::string::npos) << checked.err;
  // Let replace each other's: the later capture's files, reported as replaced.
  const HostRun replaced =
      runHost(scratch, "--replace-across-captures " + outArgument() + " " + one + " " + two);
  EXPECT_NE(replaced.out.find("two.htr\n  result 0"), std::string::npos) << replaced.out;
  EXPECT_NE(replaced.out.find("0 created, 2 replaced"), std::string::npos) << replaced.out;
}

// The proof of every take of a capture of several counts its motion files and frames over
// the takes; of one take, its segments.
TEST_F(HostCommand, TheProofOfSeveralTakesSaysSo) {
  std::string twoTakes = TWO_SEGMENTS;
  twoTakes.insert(twoTakes.find("[EndOfFile]"), "[A]\n1 1 2 3 0 0 0 1\n[B]\n1 4 5 6 0 0 0 1\n");
  const std::string path = quoted(capture("takes.htr", twoTakes));
  const struct {
    const char* option;
    const char* proof;
  } cases[] = {
      {"--verify ", "  proof: 2 takes, 4 motion files, 3 frames in all; "},
      {"--verify --take 2 ", "  proof: 2 segments, 1 frame; "},
      {"--verify --take 1 ", "  proof: 2 segments, 2 frames; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const HostRun r = runHost(scratch, c.option + outArgument() + " " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.proof), std::string::npos) << r.out;
  }
}

// "..htr" and "...htr" have no name left for their folder: refused, nothing
// written into the output directory or beside it.
TEST_F(HostCommand, PerCaptureRefusesANameWithoutAFolder) {
  const std::string deep = out.path("deep");
  ASSERT_EQ(::mkdir(deep.c_str(), 0777), 0);
  for (const char* name : {"..htr", "...htr"}) {
    const std::string path = capture(name, TWO_SEGMENTS);
    const HostRun r = runHost(scratch, "--per-capture -o " + quoted(deep) + " " + quoted(path));
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find(path + ": not converted: --per-capture"), std::string::npos) << r.err;
  }
  EXPECT_EQ(testing::listDir(testing::dirOf(out)), (std::vector<std::string>{"deep"}));
  EXPECT_TRUE(testing::listDir(deep).empty());
}

TEST_F(HostCommand, NoClobberSkipsACaptureThatWouldReplaceFiles) {
  const std::string first = capture("first.htr", TWO_SEGMENTS);
  ASSERT_EQ(runHost(scratch, outArgument() + " " + quoted(first)).status, 0);
  struct stat before {};
  ASSERT_EQ(::stat(out.path("A.mot").c_str(), &before), 0);
  const HostRun r = runHost(
      scratch, "--no-clobber " + outArgument() + " " + quoted(first) + " " + quoted(SAMPLE));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(first + ": not converted: --no-clobber"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(testing::prefixOf(out) + "A.mot"), std::string::npos) << r.err;
  struct stat after {};
  ASSERT_EQ(::stat(out.path("A.mot").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(outFiles(), 2u + SAMPLE_FILES);  // the sample's files were new: converted
}

// Several processes at once give the very report, in argument order, that one gives.
TEST_F(HostCommand, JobsReportInArgumentOrder) {
  std::vector<std::string> paths;
  paths.reserve(9);
  for (int i = 0; i < 5; ++i)
    paths.push_back(capture("c" + std::to_string(i) + ".htr", TWO_SEGMENTS));
  // A segment name that is not UTF-8 travels whole between the processes.
  paths.push_back(capture("latin.htr", renamedB(TWO_SEGMENTS, "Kn\xe9")));
  paths.push_back(capture("empty.htr", ""));
  paths.push_back(inputs.path("gone.htr"));
  paths.push_back(SAMPLE);
  std::string arguments;
  for (const std::string& p : paths) arguments += " " + quoted(p);

  testing::ScratchDir serialOut;
  const HostRun serial =
      runHost(scratch, "--per-capture -o " + quoted(testing::dirOf(serialOut)) + arguments);
  const HostRun parallel = runHost(scratch, "--per-capture -j 3 " + outArgument() + arguments);
  EXPECT_EQ(serial.status, 1);
  EXPECT_EQ(parallel.status, 1);
  std::string expected = serial.out;
  for (std::size_t at = expected.find(testing::dirOf(serialOut)); at != std::string::npos;
       at = expected.find(testing::dirOf(serialOut), at)) {
    expected.replace(at, testing::dirOf(serialOut).size(), testing::dirOf(out));
  }
  EXPECT_EQ(parallel.out, expected);
  EXPECT_NE(parallel.out.find("/latin/Kn\xe9.mot\n"), std::string::npos) << parallel.out;
  EXPECT_EQ(testing::listDir(out.path("walk")).size(), SAMPLE_FILES);

  const HostRun json3 =
      runHost(scratch, "--json --jobs=3 --replace-across-captures " + outArgument() + arguments);
  const json report = json::parse(json3.out);
  ASSERT_EQ(report.at("captures").size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(report.at("captures").at(i).at("path"), paths[i]);
  }
  // Not UTF-8 in JSON: replaced, not refused.
  EXPECT_NE(json3.out.find("Kn\xef\xbf\xbd.mot"), std::string::npos);
}

TEST_F(HostCommand, FailedRunNamesTheFilesNotWritten) {
  // The file system refuses a file name of 300 bytes: that segment's file is not written.
  const std::string longName(300, 'L');
  const std::string path = capture("long-name.htr", renamedB(TWO_SEGMENTS, longName));
  const HostRun r = runHost(scratch, outArgument() + " " + quoted(path));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("result 3:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("created  " + testing::prefixOf(out) + "A.mot\n"), std::string::npos);
  EXPECT_NE(r.out.find("not written: " + testing::prefixOf(out) + longName + ".mot\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("not written: " + testing::prefixOf(out) + longName + ".mot"),
            std::string::npos)
      << r.err;

  // Too many frames: nothing is written, and each expected file is named.
  const std::string many =
      capture("many.htr", "[Header]\nNumFrames 250001\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n");
  const json report =
      json::parse(runHost(scratch, "--json " + outArgument() + " " + quoted(many)).out);
  const json& c = report.at("captures").at(0);
  EXPECT_TRUE(contains(codesOf(c), "too-many-frames"));
  EXPECT_EQ(c.at("conversion").at("result"), 3);
  EXPECT_EQ(c.at("conversion").at("notWritten"), json::array({testing::prefixOf(out) + "A.mot"}));
}

// A failed run says the module's reason in place of the result's catalogue, on
// standard output and error and in JSON, from this process or from a child's.
TEST_F(HostCommand, FailedRunSaysTheModulesReason) {
  std::string furlong = TWO_SEGMENTS;
  furlong.insert(furlong.find("[SegmentNames"), "CalibrationUnits furlong\n");
  const struct {
    const char* name;
    std::string text;
    std::string options;
    std::string reason;
  } cases[] = {
      {"takes.htr", TWO_SEGMENTS, "--take 7", "no take 7: the capture holds 1 take"},
      {"furlong.htr", furlong, "--units=metres",
       "units metres: CalibrationUnits \"furlong\" is no length unit known here"},
      {"long-name.htr", renamedB(TWO_SEGMENTS, std::string(300, 'L')), "",
       "cannot write " + testing::prefixOf(out) + std::string(300, 'L') +
           ".mot: File name too long"},
      {"many.htr", "[Header]\nNumFrames 250001\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n", "",
       "the capture announces more than 250000 frames: nothing was converted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = capture(c.name, c.text);
    for (const char* jobs : {"", " -j 2 --replace-across-captures"}) {
      const HostRun r =
          runHost(scratch, outArgument() + jobs + " " + c.options + " " + quoted(path) + " " +
                               (*jobs ? quoted(path) : std::string()));
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("  result 3: ACTIVATION_FAILED: " + c.reason), std::string::npos)
          << r.out;
      EXPECT_EQ(r.out.find("out of memory, capture too large, or"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("result 3 (ACTIVATION_FAILED: " + c.reason), std::string::npos) << r.err;
    }
    const json report = json::parse(
        runHost(scratch, "--json " + outArgument() + " " + c.options + " " + quoted(path)).out);
    const json& conversion = report.at("captures").at(0).at("conversion");
    EXPECT_EQ(conversion.at("result"), 3);
    EXPECT_EQ(conversion.at("reason").get<std::string>().rfind(c.reason, 0), 0u) << conversion;
  }
  // A run that ends well has no reason.
  const json good = json::parse(
      runHost(scratch, "--json " + outArgument() + " " + quoted(capture("good.htr", TWO_SEGMENTS)))
          .out);
  EXPECT_TRUE(good.at("captures").at(0).at("conversion").at("reason").is_null());
}

// --check answers each option as the conversion would: what it would refuse fails the
// check with the reason; a warning an option fixes becomes a line saying what was done,
// which --strict does not refuse, and the notes line keeps only the notes that stand.
TEST_F(HostCommand, CheckAnswersTheOptionsAsTheConversionWould) {
  std::string furlong = TWO_SEGMENTS;
  furlong.insert(furlong.find("[SegmentNames"), "CalibrationUnits furlong\n");
  std::string marked = TWO_SEGMENTS;
  marked.replace(marked.find("2 1 2 3"), 7, "2 9999999 2 3");
  const std::string units = capture("furlong.htr", furlong);
  const std::string gaps = capture("marked.htr", marked);
  const struct {
    std::string arguments;
    int status;
    std::string shown;  // on standard output
  } cases[] = {
      {"--check --units=metres " + quoted(units), 1,
       "  the conversion would refuse it: units metres: CalibrationUnits \"furlong\""},
      // The units note says the option is refused, not that it changes nothing.
      {"--check --units=metres " + quoted(units), 1,
       "CalibrationUnits furlong change nothing, and --units=metres, which would use them, is "
       "refused\n"},
      {"--check " + quoted(units), 0, "CalibrationUnits furlong change nothing\n"},
      {"--check --take 2 " + quoted(units), 1,
       "  the conversion would refuse it: no take 2: the capture holds 1 take"},
      {"--check --take 1 " + quoted(units), 0, "0 warnings"},
      {"--check " + quoted(gaps), 1, "warning missing-data"},
      {"--check --fill-gaps " + quoted(gaps), 0,
       ": --fill-gaps: 1 row holding the missing-data marker filled"},
      {"--strict --fill-gaps " + outArgument() + " " + quoted(gaps), 0,
       "\n  --fill-gaps: 1 row holding the missing-data marker filled from the nearest good "
       "frames\n"},
      {"--strict " + outArgument() + " " + quoted(gaps), 1, "not converted"},
  };
  for (const auto& c : cases) {
    const HostRun r = runHost(scratch, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.arguments << "\n" << r.out;
  }
  const HostRun filled = runHost(scratch, "--fill-gaps " + outArgument() + " " + quoted(gaps));
  EXPECT_EQ(filled.out.find("warning missing-data"), std::string::npos) << filled.out;
  EXPECT_EQ(filled.out.find("note: missing-data"), std::string::npos) << filled.out;
  const json refused =
      json::parse(runHost(scratch, "--json --check --units=metres " + quoted(units)).out);
  EXPECT_EQ(refused.at("captures").at(0).at("refused").get<std::string>().rfind("units metres", 0),
            0u);
  EXPECT_TRUE(refused.at("captures").at(0).at("failed").get<bool>());
}

TEST_F(HostCommand, OptionsComeInEveryCustomaryForm) {
  const std::string path = capture("small.htr", TWO_SEGMENTS);
  for (const std::string& form :
       {"-o " + quoted(testing::dirOf(out)), "-o" + quoted(testing::dirOf(out)),
        "--out " + quoted(testing::dirOf(out)), "--out=" + quoted(testing::dirOf(out)),
        "--output " + quoted(testing::dirOf(out)), "--output=" + quoted(testing::dirOf(out))}) {
    SCOPED_TRACE(form);
    const HostRun r = runHost(
        scratch, form + " -j2 --replace-across-captures " + quoted(path) + " " + quoted(path));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(testing::prefixOf(out) + "A.mot"), std::string::npos) << r.out;
  }
  const struct {
    std::string arguments;
    const char* error;
  } usage[] = {
      {"--jobs 0 " + quoted(path), "--jobs needs a whole number from 1 to 256, not '0'"},
      {"-j x " + quoted(path), "--jobs needs a whole number from 1 to 256, not 'x'"},
      {"--out= " + quoted(path), "--out needs a directory"},
      {"--output '' " + quoted(path), "--output needs a directory"},
      {"-o '' " + quoted(path), "-o needs a directory"},
      {"--max-output=10x " + quoted(path), "--max-output needs a size such as 500M\n"},
      {"-o a -o b " + quoted(path), "-o given twice"},
      {"--quiet=yes " + quoted(path), "--quiet takes no value"},
      {"--list --json", "--list"},
  };
  for (const auto& u : usage) {
    SCOPED_TRACE(u.arguments);
    const HostRun r = runHost(scratch, u.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string("pellmora-host: ") + u.error, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Try 'pellmora-host --help'"), std::string::npos) << r.err;
  }
  const HostRun help = runHost(scratch, "--help");
  for (const char* option : {"-o,--out,--output DIR", "--module", "--check", "--strict", "--quiet",
                             "--json", "--per-capture", "--no-clobber", "--jobs", "--list",
                             "--version", "--max-output SIZE ", "--verify[=TOLERANCE] "}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

// The files of `dir` and their bytes, in name order.
std::vector<std::string> filesAndBytes(const std::string& dir) {
  std::vector<std::string> files;
  for (const std::string& name : testing::listDir(dir)) {
    std::string path = dir;
    path += '/';
    path += name;
    std::string file = name;
    file += '\n';
    file += testing::readFile(path);
    files.push_back(std::move(file));
  }
  return files;
}

// The built host gives the same report, exit status and files whether its check runs beside
// the module's run (a plain conversion) or before it (--strict, which captures without a
// warning pass): into a fresh folder and over its own files, with and without options.
TEST_F(HostCommand, CheckBesideOrFirstGivesTheSameRun) {
  const std::string dir = pellmora::testing::htrSamplesDir();
  std::string captures = quoted(SAMPLE);
  for (const char* name : {"/egnaro_skel_anim.htr", "/maya_export.htr"})
    if (testing::fileExists(dir + name)) captures += " " + quoted(dir + name);
  const char* const options[] = {
      "",
      "--json",
      "--key-rate=capture --unwrap --units=metres --with-base --verify",
      "--take 1 --fill-gaps --quiet",
  };
  for (const char* option : options) {
    SCOPED_TRACE(option);
    std::filesystem::remove_all(testing::dirOf(out));
    std::filesystem::create_directory(testing::dirOf(out));
    for (const char* round : {"fresh", "over its files"}) {
      SCOPED_TRACE(round);
      const std::vector<std::string> before = filesAndBytes(testing::dirOf(out));
      const HostRun beside =
          runHost(scratch, std::string(option) + " " + outArgument() + " " + captures);
      const std::vector<std::string> besideFiles = filesAndBytes(testing::dirOf(out));
      std::filesystem::remove_all(testing::dirOf(out));
      std::filesystem::create_directory(testing::dirOf(out));
      for (const std::string& file : before) {
        const std::size_t end = file.find('\n');
        testing::writeFile(out.path(file.substr(0, end)), file.substr(end + 1));
      }
      const HostRun first =
          runHost(scratch, std::string(option) + " --strict " + outArgument() + " " + captures);
      EXPECT_EQ(beside.status, 0) << beside.err;
      EXPECT_EQ(beside.status, first.status);
      EXPECT_EQ(beside.out, first.out);
      EXPECT_EQ(beside.err, first.err);
      EXPECT_EQ(besideFiles, filesAndBytes(testing::dirOf(out)));
    }
  }
}

// The files under `dir`, each with its path below it and its bytes, in path order.
std::vector<std::string> treeAndBytes(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    files.push_back(std::filesystem::relative(it->path(), dir).string() + '\n' +
                    testing::readFile(it->path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every capture scanned from its file (PELLMORA_STREAM_BYTES=1) gives the very run of every
// capture loaded whole: status, report, check, JSON, proof and files, byte for byte, for the
// sample, the shared captures, one of two takes and one cut by a NUL.
TEST_F(HostCommand, ScannedFromTheFileGivesTheSameRun) {
  const std::string dir = pellmora::testing::htrSamplesDir();
  const std::string takes =
      "[Header]\nNumFrames 3\nDataFrameRate 30\nCalibrationUnits 1/10.000 m # ten\n"
      "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
      "[BasePosition]\nA 1 2 3 0 0 0 10\nB 0 5 0 10 0 0 10\n"
      "[A]\n1 1 2 3 10 20 30 1\n2 1 2 3 190 20 30 1\n3 1 2 3 10 20 30 1 2\n"
      "[B]\n1 4 5 6 0 0 0 1\n3 9999999 5 6 0 0 0 1\n"
      "[A]\n1 7 8 9 0 0 0 1\n2 7 8 9 0 0 0\n[B]\n1 4 5 6 0 0 0 1\n[EndOfFile]\n";
  std::string captures = quoted(SAMPLE) + " " + quoted(capture("takes.htr", takes)) + " " +
                         quoted(capture("cut.htr", takes.substr(0, 200) + '\0' + "[B]\n2 1\n"));
  int shared = 0;
  for (const char* name : {"/egnaro_skel_anim.htr", "/maya_export.htr", "/xbot_anim1.HTR"}) {
    if (!testing::fileExists(dir + name)) continue;
    captures += " " + quoted(dir + name);
    ++shared;
  }
  const char* const options[] = {
      "",
      "--json",
      "--check",
      "--check --json",
      "--strict --json",
      "--verify --json",
      "--key-rate=capture --unwrap --units=metres --with-base --verify",
      "--take 2 --fill-gaps --verify",
  };
  for (const char* option : options) {
    SCOPED_TRACE(option);
    const std::string arguments =
        std::string(option) + " --per-capture " + outArgument() + " " + captures;
    std::filesystem::remove_all(testing::dirOf(out));
    std::filesystem::create_directory(testing::dirOf(out));
    const HostRun whole = runHost(
        scratch, arguments, std::string("PELLMORA_STREAM_BYTES=") + testing::WHOLE_STREAM_BYTES);
    const std::vector<std::string> wholeFiles = treeAndBytes(testing::dirOf(out));
    std::filesystem::remove_all(testing::dirOf(out));
    std::filesystem::create_directory(testing::dirOf(out));
    const HostRun streamed = runHost(scratch, arguments, "PELLMORA_STREAM_BYTES=1");
    EXPECT_EQ(whole.status, streamed.status);
    EXPECT_EQ(whole.out, streamed.out);
    EXPECT_EQ(whole.err, streamed.err);
    EXPECT_EQ(wholeFiles, treeAndBytes(testing::dirOf(out)));
    if (std::string(option).find("--check") == std::string::npos) {
      EXPECT_FALSE(wholeFiles.empty());
    }
  }
  if (shared < 3) GTEST_SKIP() << "shared captures missing from " << dir << "; the others agreed";
}

}  // namespace
}  // namespace pellmora

#include "pellmora/run/conversion_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

// Every field of two reports, findings and segments alike.
void expectSameReport(const CaptureReport& a, const CaptureReport& b, const std::string& what) {
  ASSERT_EQ(a.findings.size(), b.findings.size()) << what;
  for (std::size_t f = 0; f < a.findings.size(); ++f) {
    const CaptureFinding& x = a.findings[f];
    const CaptureFinding& y = b.findings[f];
    EXPECT_EQ(x.code, y.code) << what;
    EXPECT_EQ(x.level, y.level) << what << " " << x.code;
    EXPECT_EQ(x.message, y.message) << what << " " << x.code;
    EXPECT_EQ(x.line, y.line) << what << " " << x.code;
    EXPECT_EQ(x.count, y.count) << what << " " << x.code;
  }
  ASSERT_EQ(a.segments.size(), b.segments.size()) << what;
  for (std::size_t s = 0; s < a.segments.size(); ++s) {
    const CaptureSegmentReport& x = a.segments[s];
    const CaptureSegmentReport& y = b.segments[s];
    EXPECT_EQ(x.name, y.name) << what;
    EXPECT_EQ(x.rows, y.rows) << what << " " << x.name;
    EXPECT_EQ(x.firstFrame, y.firstFrame) << what << " " << x.name;
    EXPECT_EQ(x.lastFrame, y.lastFrame) << what << " " << x.name;
    ASSERT_EQ(x.takes.size(), y.takes.size()) << what << " " << x.name;
    for (std::size_t t = 0; t < x.takes.size(); ++t) {
      EXPECT_EQ(x.takes[t].rows, y.takes[t].rows) << what << " " << x.name;
      EXPECT_EQ(x.takes[t].firstFrame, y.takes[t].firstFrame) << what << " " << x.name;
      EXPECT_EQ(x.takes[t].lastFrame, y.takes[t].lastFrame) << what << " " << x.name;
      EXPECT_EQ(x.takes[t].frameCount, y.takes[t].frameCount) << what << " " << x.name;
      EXPECT_EQ(x.takes[t].fileName, y.takes[t].fileName) << what << " " << x.name;
    }
  }
  EXPECT_EQ(a.outputBytes, b.outputBytes) << what;
  EXPECT_EQ(a.takes, b.takes) << what;
}

const std::string BASE = "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n";

// Captures made for the findings a conversion's own pass takes: frames no row gives,
// angles that jump, the missing-data marker, rows beyond the frame count, a second take,
// a file name two segments share, and a frame count too large to convert.
const struct {
  const char* name;
  std::string text;
  std::vector<std::string> codes;  // what the check finds in it, in order
} CAPTURES[] = {
    {"gaps",
     "[Header]\nNumFrames 6\n" + BASE +
         "[A]\n1 1 2 3 5 10 15 1\n2 1 2 3 6 11 16 1\n5 1 2 3 7 12 17 1\n"
         "[B]\n3 0 0 0 1 1 1 1\n",
     {"frame-gap"}},
    {"flips",
     "[Header]\nNumFrames 4\n" + BASE +
         "[A]\n1 0 0 0 0 0 170 1\n2 0 0 0 0 0 -170 1\n3 0 0 0 200 0 0 1\n"
         "4 0 0 0 -100 0 0 1\n"
         "[B]\n2 0 0 0 0 175 0 1\n",
     {"frame-gap", "angle-flips"}},
    {"missing data",
     "[Header]\nNumFrames 3\n" + BASE +
         "[A]\n1 1 2 3 5 10 15 1\n2 9999999 2 3 6 11 16 1\n3 1 2 3 40 12 17 1\n"
         "[B]\n1 0 0 0 1 1 1 9999999\n2 0 0 0 1 1 1 1\n3 0 0 0 1 1 1 1\n",
     {"missing-data"}},
    {"beyond the frame count",
     "[Header]\nNumFrames 2\n" + BASE +
         "[A]\n1 1 2 3 5 10 15 1\n3 1 2 3 6 11 16 1\n"
         "[B]\n1 0 0 0 1 1 1 1\n2 0 0 0 1 1 1 1\n4 0 0 0 1 1 1 1\n",
     {"frame-gap", "rows-beyond-frame-count"}},
    {"takes",
     "[Header]\nNumFrames 3\n" + BASE +
         "[A]\n1 1 2 3 5 10 15 1\n2 1 2 3 6 11 16 1\n3 1 2 3 7 12 17 1\n"
         "[B]\n1 0 0 0 1 1 1 1\n"
         "[A]\n1 1 2 3 180 10 15 1\n3 1 2 3 -170 11 16 1\n",
     {"frame-gap", "takes"}},
    {"shared name",
     "[Header]\nNumFrames 2\n[BasePosition]\nA 0 0 0 0 0 0 1\nA.take2 0 0 0 0 0 0 1\n"
     "[A]\n1 1 2 3 5 10 15 1\n2 1 2 3 6 11 16 1\n"
     "[A.take2]\n1 0 0 0 190 1 1 1\n2 0 0 0 -10 1 1 1\n"
     "[A]\n1 1 2 3 7 10 15 1\n",
     {"file-name-clash", "takes"}},
    {"too many frames",
     "[Header]\nNumFrames 300000\n" + BASE + "[A]\n1 1 2 3 5 10 15 1\n[B]\n2 0 0 0 1 1 1 1\n",
     {"too-many-frames"}},
};

ConversionOptions optionsWith(int take, bool fill, bool unwrap) {
  ConversionOptions options;
  options.take = take;
  options.fillGaps = fill;
  options.unwrap = unwrap;
  return options;
}

const struct {
  const char* name;
  ConversionOptions options;
} OPTIONS[] = {
    {"defaults", ConversionOptions{}},
    {"fill", optionsWith(0, true, false)},
    {"take 2", optionsWith(2, false, false)},
    {"unwrap", optionsWith(0, false, true)},
};

// The first row each of these findings is about in CAPTURES.
const std::map<std::string, std::string> FIRST_ROW_OF = {
    {"missing-data", "\n2 9999999 2 3 6 11 16 1\n"},
    {"rows-beyond-frame-count", "\n3 1 2 3 6 11 16 1\n"},
};

// The report a run takes while converting is the one its check takes with writing off,
// for every capture, option and way of reading it; and the files are the ones written
// without a report.
TEST(ConversionRun, FindingsWhileConvertingAreTheCheck) {
  // Loaded whole, and every capture scanned from its open file, which reads its rows again
  // without their lines: the findings that name a row's line name the same one.
  std::map<std::string, CaptureReport> loadedWhole;
  for (const std::size_t streamBytes : {std::size_t{1} << 40, std::size_t{1}}) {
    for (const auto& capture : CAPTURES) {
      for (const auto& option : OPTIONS) {
        const std::string which = std::string(capture.name) + ", " + option.name;
        const std::string what = which + ", from " + std::to_string(streamBytes);
        testing::ScratchDir input;
        testing::ScratchDir plain;
        testing::ScratchDir reported;
        testing::writeFile(input.path("c.htr"), capture.text);
        ConversionRequest request;
        request.path = input.path("c.htr");
        request.options = option.options;
        request.reading.streamBytes = streamBytes;
        request.write = false;
        request.report = request.account = true;
        const ConversionResult checked = runConversion(request);
        ASSERT_EQ(checked.status.code, RunCode::OK) << what << ": " << checked.status.message;
        std::vector<std::string> codes;
        for (const CaptureFinding& finding : checked.report.findings) codes.push_back(finding.code);
        EXPECT_EQ(codes, capture.codes) << what;

        request.write = true;
        request.directory = testing::prefixOf(reported);
        const ConversionResult converted = runConversion(request);
        expectSameReport(converted.report, checked.report, what);
        EXPECT_EQ(converted.account.size(), checked.account.size()) << what;
        // Those findings name the line of the first such row.
        for (const auto& [code, row] : FIRST_ROW_OF) {
          for (const CaptureFinding& finding : converted.report.findings) {
            if (finding.code != code) continue;
            const std::size_t at = capture.text.find(row);
            ASSERT_NE(at, std::string::npos) << what << " " << code;
            const auto line =
                1 + std::count(capture.text.begin(),
                               capture.text.begin() + static_cast<long>(at) + 1, '\n');
            EXPECT_EQ(finding.line, line) << what << " " << code;
          }
        }
        if (const auto whole = loadedWhole.find(which); whole != loadedWhole.end())
          expectSameReport(converted.report, whole->second, what);
        else
          loadedWhole.emplace(which, converted.report);

        request.report = request.account = false;
        request.directory = testing::prefixOf(plain);
        const ConversionResult bare = runConversion(request);
        EXPECT_EQ(bare.status.code, converted.status.code) << what;
        EXPECT_TRUE(bare.report.findings.empty()) << what;
        const std::vector<std::string> files = testing::listDir(testing::dirOf(plain));
        EXPECT_EQ(testing::listDir(testing::dirOf(reported)), files) << what;
        for (const std::string& file : files) {
          EXPECT_EQ(testing::readFile(reported.path(file)), testing::readFile(plain.path(file)))
              << what << " " << file;
        }
      }
    }
  }
}

// The shared captures, as users have them: the same report converting and checking.
TEST(ConversionRun, SharedCapturesReportTheSameConverting) {
  const std::string dir = testing::htrSamplesDir();
  const std::vector<std::string> names = testing::listDir(dir);
  int seen = 0;
  for (const std::string& name : names) {
    if (name.size() < 4 ||
        (name.substr(name.size() - 4) != ".htr" && name.substr(name.size() - 4) != ".HTR"))
      continue;
    ++seen;
    testing::ScratchDir out;
    ConversionRequest request;
    request.path = dir;
    request.path += '/';
    request.path += name;
    request.write = false;
    request.report = true;
    const ConversionResult checked = runConversion(request);
    request.write = true;
    request.directory = testing::prefixOf(out);
    const ConversionResult converted = runConversion(request);
    EXPECT_EQ(checked.status.code, RunCode::OK) << name;
    expectSameReport(converted.report, checked.report, name);
  }
  if (seen == 0) GTEST_SKIP() << "no shared captures in " << dir;
}

// Each failure is one status, with its errno and the reason, the same whoever asks.
TEST(ConversionRun, FailuresAreOneStatus) {
  testing::ScratchDir input;
  testing::writeFile(input.path("big.htr"), CAPTURES[6].text);
  testing::writeFile(input.path("walk.htr"), CAPTURES[0].text);
  const struct {
    const char* what;
    std::string path;
    std::string directory;
    RunCode code;
    int error;
    const char* message;
  } cases[] = {
      {"missing capture", input.path("none.htr"), testing::prefixOf(input), RunCode::CANNOT_READ,
       ENOENT, "No such file or directory"},
      {"a directory", testing::dirOf(input), testing::prefixOf(input), RunCode::CANNOT_READ, EISDIR,
       "Is a directory"},
      {"too many frames", input.path("big.htr"), testing::prefixOf(input), RunCode::TOO_MANY_FRAMES,
       EFBIG, "more than 250000 frames"},
      {"no such directory", input.path("walk.htr"), input.path("none/"), RunCode::NOT_WRITTEN,
       ENOENT, "No such file or directory"},
  };
  for (const auto& c : cases) {
    for (const bool report : {false, true}) {
      ConversionRequest request;
      request.path = c.path;
      request.directory = c.directory;
      request.report = report;
      const ConversionResult result = runConversion(request);
      EXPECT_EQ(result.status.code, c.code) << c.what;
      EXPECT_EQ(result.status.error, c.error) << c.what;
      EXPECT_NE(result.status.message.find(c.message), std::string::npos)
          << c.what << ": " << result.status.message;
    }
  }
}

// A caller's gate sees the report first with lookFirst, and its refusal writes nothing.
TEST(ConversionRun, RefusedBeforeWritingWritesNothing) {
  testing::ScratchDir input;
  testing::ScratchDir out;
  testing::writeFile(input.path("gaps.htr"), CAPTURES[0].text);
  ConversionRequest request;
  request.path = input.path("gaps.htr");
  request.directory = testing::prefixOf(out);
  request.report = true;
  request.lookFirst = true;
  std::size_t findingsSeen = 0;
  request.beforeWriting = [&](const ConversionResult& sofar) {
    findingsSeen = sofar.report.findings.size();
    return std::string("refused");
  };
  const ConversionResult result = runConversion(request);
  EXPECT_EQ(result.status.code, RunCode::REFUSED);
  EXPECT_EQ(result.status.message, "refused");
  EXPECT_GT(findingsSeen, 0U);
  EXPECT_TRUE(testing::listDir(testing::dirOf(out)).empty());
}

// A capture read from its file that is rewritten after the scan, the same size and its
// times put back (so no time tells), fails the takes whose rows changed with EIO; what is
// written comes only from rows that read back as scanned.
TEST(ConversionRun, ACaptureChangedAfterItsScanFailsItsTakesByContent) {
  testing::ScratchDir input;
  testing::ScratchDir out;
  const std::string path = input.path("walk.htr");
  const std::string text = CAPTURES[0].text;
  std::string changed = text;
  const std::size_t value = changed.find("\n2 1 2 3 6 11 16 1\n") + 9;
  changed[value] = '7';  // A's second row: 6 becomes 7
  for (const bool report : {false, true}) {
    SCOPED_TRACE(report ? "with the report" : "without");
    testing::writeFile(path, text);
    ConversionRequest request;
    request.path = path;
    request.directory = testing::prefixOf(out);
    request.reading.streamBytes = 1;  // read from the file, rows read back per take
    request.reading.threads = 1;
    request.report = report;
    request.beforeWriting = [&](const ConversionResult&) {
      struct stat before {};
      EXPECT_EQ(::stat(path.c_str(), &before), 0);
      testing::writeFile(path, changed);
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      return std::string();
    };
    const ConversionResult result = runConversion(request);
    EXPECT_NE(result.status.code, RunCode::OK);
    EXPECT_EQ(result.status.error, EIO) << result.status.message;
    ASSERT_EQ(result.outcomes.size(), 2U);
    EXPECT_EQ(result.outcomes[0].result, MotionFileResult::FAILED);
    EXPECT_EQ(result.outcomes[0].error, EIO);
    // B's rows did not change: its file is B's as scanned.
    EXPECT_NE(result.outcomes[1].result, MotionFileResult::FAILED);
    EXPECT_EQ(testing::listDir(testing::dirOf(out)), std::vector<std::string>{"B.mot"});
    std::filesystem::remove(out.path("B.mot"));
  }
}

}  // namespace
}  // namespace pellmora

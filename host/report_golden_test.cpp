// The --json documents byte for byte: the report, the account and the proof of a check, a
// conversion and a failing proof, against the documents kept in host/testdata/. Scripts
// read these bytes, so a change to them is a change of the format, made on purpose:
// PELLMORA_WRITE_GOLDEN=1 writes the documents anew.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "host/host_run_fixture.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using testing::HostRun;
using testing::runHost;
const auto& quoted = testing::shellQuoted;

const std::string SAMPLE = std::string(PELLMORA_SOURCE_DIR) + "/examples/walk.htr";
const std::string GOLDEN = std::string(PELLMORA_SOURCE_DIR) + "/host/testdata/";

// Rows beyond the frame count, missing data and a rate other than the keys': findings of
// either level, with lines and counts.
const char* const FINDINGS =
    "[Header]\nNumFrames 2\nDataFrameRate 120\nEulerRotationOrder ZYX\nCalibrationUnits mm\n"
    "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
    "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 10 0 0 0 0 1\n"
    "[A]\n1 1 2 3 0 0 0 1\n2 1 2 3 0 0 0 1\n3 1 2 3 0 0 0 1\n"
    "[B]\n1 4 5 6 0 0 0 1\n2 9999999 5 6 0 0 0 1\n[EndOfFile]\n";

// `text` with the version the host prints as @VERSION@, so a new version needs no new
// documents.
std::string withoutVersion(std::string text) {
  const std::string version = "\"version\": \"" PELLMORA_VERSION "\"";
  for (std::size_t at = text.find(version); at != std::string::npos; at = text.find(version)) {
    text.replace(at, version.size(), "\"version\": \"@VERSION@\"");
  }
  return text;
}

class JsonGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(scratch.path("walk.htr"), testing::readFile(SAMPLE));
    testing::writeFile(scratch.path("findings.htr"), FINDINGS);
    testing::writeFile(scratch.path("bad.htr"), "hello\n");
    ASSERT_EQ(::mkdir(scratch.path("out").c_str(), 0755), 0);
  }

  // The document of `pellmora-host ARGUMENTS` run in the scratch folder, against `golden`.
  void expectDocument(const std::string& arguments, int status, const std::string& golden) {
    const HostRun r = runHost(outputs, arguments, "cd " + quoted(testing::dirOf(scratch)) + " &&");
    EXPECT_EQ(r.status, status) << r.err;
    const std::string document = withoutVersion(r.out);
    if (std::getenv("PELLMORA_WRITE_GOLDEN") != nullptr) {
      testing::writeFile(GOLDEN + golden, document);
      return;
    }
    EXPECT_EQ(document, testing::readFile(GOLDEN + golden)) << golden;
  }

  testing::ScratchDir scratch;
  testing::ScratchDir outputs;
};

TEST_F(JsonGolden, CheckOfCapturesGoodBadAndMissing) {
  expectDocument("--check --json walk.htr findings.htr bad.htr gone.htr", 1, "check.json");
}

TEST_F(JsonGolden, ConversionWithItsProof) {
  expectDocument("--json --verify --key-rate=capture --units=metres -o out walk.htr findings.htr",
                 0, "convert-verify.json");
}

TEST_F(JsonGolden, FailingProofWithWhereItStarts) {
  ASSERT_EQ(runHost(outputs, "-q -o " + quoted(scratch.path("out")) + " " + quoted(SAMPLE)).status,
            0);
  const std::string file = scratch.path("out/LeftHand.mot");
  std::string motion = testing::readFile(file);
  const std::string key = "  Key 0.000000 0.04 ";
  const std::size_t at = motion.find(key);
  ASSERT_NE(at, std::string::npos);
  motion.replace(at, key.size(), "  Key 0.010000 0.04 ");
  testing::writeFile(file, motion);
  expectDocument("--check --json --verify -o out walk.htr", 1, "verify-failed.json");
}

}  // namespace
}  // namespace pellmora

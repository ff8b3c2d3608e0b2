// Rows and sections as real captures write them: a row is a line, a segment's
// section is found by its name. Each capture of the table converts through
// the activation and the stand-in host; its motion files must be byte for
// byte those of a plainly written capture that says the same (eight words a
// row, sections in base-position order, each once), and a few key values are
// checked by hand so that both cannot be wrong together.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pellmora/module/activation.h"
#include "pellmora/testing/host_fakes/fake_services.h"
#include "pellmora/testing/motion_lines.h"
#include "pellmora/testing/streamed_scan.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using testing::keyValues;

using Files = std::map<std::string, std::string>;

// Owns the two directories and the one way these tests convert a capture. The capture lives apart
// from the output, so that listing the output never returns the capture itself.
class HtrRowsTest : public ::testing::Test {
 protected:
  // Converts `capture` into an emptied output directory; returns its files.
  Files convert(const std::string& capture, int* result = nullptr) {
    // Files from an earlier conversion would otherwise be read as output of this one, and a
    // segment that is no longer written would go unnoticed.
    for (const std::string& name : testing::listDir(testing::dirOf(out)))
      (void)std::remove(out.path(name).c_str());  // absent is fine
    testing::writeFile(input.path("capture.htr"), capture);
    EXPECT_EQ(testing::fakeSetDirectory(testing::dirOf(out).c_str()), 1);
    EXPECT_EQ(testing::fakeSetCapture(input.path("capture.htr").c_str()), 1);
    // The host fakes set just above supply the directory and the capture. The code is handed back
    // only when the caller asks for it, so a caller that does not ask has to judge by the files.
    const int code = activateConverter(ACTIVATION_VERSION, testing::fakeLookup, nullptr, nullptr);
    if (result) *result = code;
    Files files;
    for (const std::string& name : testing::listDir(testing::dirOf(out)))
      files[name] = testing::readFile(out.path(name));
    return files;
  }

  testing::ScratchDir input;
  testing::ScratchDir out;
};

// A plain character pointer, so the texts below wrap it in a string before joining; adding two
// pointers would not compile.
constexpr const char* HEAD = "[Header]\nNumFrames 2\nEulerRotationOrder ZYX\n";

// Two segments, two frames, written plainly.
const std::string PLAIN = std::string(HEAD) +
                          "[BasePosition]\n"
                          "A 0 0 0 0 0 0 1\n"
                          "B 0 0 0 0 0 0 1\n"
                          "[A]\n"
                          "1 10 20 30 5 10 15 1\n"
                          "2 11 21 31 6 11 16 1\n"
                          "[B]\n"
                          "1 -1 -2 -3 40 50 60 1\n"
                          "2 -4 -5 -6 70 80 90 1\n";

// A capture that relies on one rule about rows or sections, paired with a plain text of the same
// motion. Comparing the two finds differences, and the hand-written keys catch a mistake that both
// conversions share.
struct RowsCase {
  const char* rule;
  std::string capture;
  // PLAIN except where the rule changes the motion: a row cut by a comment after its position has
  // no rotation, so its plain text spells out three zeros.
  std::string plain;               // the same motion, written plainly
  // In alphabetical order, because the names are collected from a sorted map.
  std::vector<std::string> files;  // the files the capture gives
  const char* file;                // one of them, and its position X and Y keys
  // Positions come out divided by 10,000 and with six decimals: 10 and 11 in the capture become
  // 0.001000 and 0.001100, and -4 becomes -0.000400.
  std::vector<std::string> positionX;
  std::vector<std::string> positionY;
};

// The short-row entry shows how rows of one frame add up. For frame 2 of B, the row 9 9 9 70 80 90
// comes first, -4 -5 then replaces X and Y, a lone 1 changes nothing in frame 1, and -4 -5 -6 also
// replaces Z. The rotation 70 80 90 survives, so the result equals the plain row. In the entry
// with empty brackets, the words after "[]" on the same line are dropped as well, or they would
// overwrite frame 2 of B.
const RowsCase CASES[] = {
    {"ten words a row in both sections (scale X Y Z after the rotation)",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0 1 1 1\nB 0 0 0 0 0 0 1 1 1\n"
                         "[A]\n1 10 20 30 5 10 15 1 1 1\n2 11 21 31 6 11 16 1 1 1\n"
                         "[B]\n1 -1 -2 -3 40 50 60 1 1 1\n2 -4 -5 -6 70 80 90 1 1 1\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "A.mot",
     {"0.001000", "0.001100"},
     {"0.002000", "0.002100"}},
    {"seven words a row",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0\nB 0 0 0 0 0 0\n"
                         "[A]\n1 10 20 30 5 10 15\n2 11 21 31 6 11 16\n"
                         "[B]\n1 -1 -2 -3 40 50 60\n2 -4 -5 -6 70 80 90\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "B.mot",
     {"-0.000100", "-0.000400"},
     {"-0.000200", "-0.000500"}},
    {"a short row supplies only its values, over the earlier row of its frame",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
                         "[A]\n1 10 20 30 5 10 15 1\n2 99 99 99 99 99 99 1\n2 11 21 31 6 11 16 1\n"
                         "[B]\n1 -1 -2 -3 40 50 60 1\n2 9 9 9 70 80 90 1\n2 -4 -5\n1\n2 -4 -5 -6\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "B.mot",
     {"-0.000100", "-0.000400"},
     {"-0.000200", "-0.000500"}},
    {"a comment splits a row in two",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0 1 # first\nB 0 0 0 0 0 0 1\n"
                         "[A]\n1 10 20 30 # cut\n2 11 21 31 6 11 16 1\n[B]\n",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
                         "[A]\n1 10 20 30 0 0 0 1\n2 11 21 31 6 11 16 1\n[B]\n",
     {"A.mot", "B.mot"},
     "A.mot",
     {"0.001000", "0.001100"},
     {"0.002000", "0.002100"}},
    {"sections in reverse order",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
                         "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 -5 -6 70 80 90 1\n"
                         "[A]\n1 10 20 30 5 10 15 1\n2 11 21 31 6 11 16 1\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "A.mot",
     {"0.001000", "0.001100"},
     {"0.002000", "0.002100"}},
    {"a repeated section whose frames go on resumes its segment",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
                         "[A]\n1 10 20 30 5 10 15 1\n"
                         "[B]\n1 -1 -2 -3 40 50 60 1\n"
                         "[A]\n2 11 21 31 6 11 16 1\n"
                         "[B]\n2 -4 -5 -6 70 80 90 1\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "A.mot",
     {"0.001000", "0.001100"},
     {"0.002000", "0.002100"}},
    {"an undeclared section between two declared ones is ignored",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
                         "[A]\n1 10 20 30 5 10 15 1\n2 11 21 31 6 11 16 1\n"
                         "[C]\n1 7 7 7 7 7 7 1\n2 7 7 7 7 7 7 1\n"
                         "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 -5 -6 70 80 90 1\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "A.mot",
     {"0.001000", "0.001100"},
     {"0.002000", "0.002100"}},
    {"a section before its segment is listed is undeclared",
     std::string(HEAD) + "[B]\n1 7 7 7 7 7 7 1\n"
                         "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
                         "[A]\n1 10 20 30 5 10 15 1\n2 11 21 31 6 11 16 1\n"
                         "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 -5 -6 70 80 90 1\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "B.mot",
     {"-0.000100", "-0.000400"},
     {"-0.000200", "-0.000500"}},
    {"the hierarchy after the base positions lists no names",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
                         "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\nC B\n"
                         "[A]\n1 10 20 30 5 10 15 1\n2 11 21 31 6 11 16 1\n"
                         "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 -5 -6 70 80 90 1\n"
                         "[C]\n1 7 7 7 7 7 7 1\n[EndOfFile]\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "B.mot",
     {"-0.000100", "-0.000400"},
     {"-0.000200", "-0.000500"}},
    {"\"[]\" is nobody's header and ends the section",
     std::string(HEAD) + "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
                         "[A]\n1 10 20 30 5 10 15 1\n2 11 21 31 6 11 16 1\n"
                         "[]\n1 7 7 7 7 7 7 1\n"
                         "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 -5 -6 70 80 90 1\n[] 2 7 7 7 7 7 7 1\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "A.mot",
     {"0.001000", "0.001100"},
     {"0.002000", "0.002100"}},
    {"lone CR line ends, ten words a row",
     "[Header]\rNumFrames 2\rEulerRotationOrder ZYX\r"
     "[BasePosition]\rA 0 0 0 0 0 0 1 1 1\rB 0 0 0 0 0 0 1 1 1\r"
     "[A]\r1 10 20 30 5 10 15 1 1 1\r2 11 21 31 6 11 16 1 1 1\r"
     "[B]\r1 -1 -2 -3 40 50 60 1 1 1\r2 -4 -5 -6 70 80 90 1 1 1\r",
     PLAIN,
     {"A.mot", "B.mot"},
     "B.mot",
     {"-0.000100", "-0.000400"},
     {"-0.000200", "-0.000500"}},
    {"CRLF line ends, sections in reverse order",
     "[Header]\r\nNumFrames 2\r\nEulerRotationOrder ZYX\r\n"
     "[BasePosition]\r\nA 0 0 0 0 0 0 1\r\nB 0 0 0 0 0 0 1\r\n"
     "[B]\r\n1 -1 -2 -3 40 50 60 1\r\n2 -4 -5 -6 70 80 90 1\r\n"
     "[A]\r\n1 10 20 30 5 10 15 1\r\n2 11 21 31 6 11 16 1\r\n",
     PLAIN,
     {"A.mot", "B.mot"},
     "A.mot",
     {"0.001000", "0.001100"},
     {"0.002000", "0.002100"}},
};

// Converts the plain text and the varied one in turn and requires the same files byte for byte,
// then checks two position channels of one file by hand.
TEST_F(HtrRowsTest, EachRuleGivesTheFilesOfThePlainCapture) {
  for (const RowsCase& c : CASES) {
    SCOPED_TRACE(c.rule);
    int result = -1;
    // Its files are held in memory, because the next conversion empties the output directory they
    // were written to.
    const Files plain = convert(c.plain, &result);
    // Stops here on failure, since a plain capture that did not convert gives nothing to compare
    // with.
    ASSERT_EQ(result, ACTIVATION_OK);
    const Files files = convert(c.capture, &result);
    EXPECT_EQ(result, ACTIVATION_OK);
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    // The loop below visits only files the varied capture gave, so a missing file is caught by
    // this comparison and not there.
    EXPECT_EQ(names, c.files);
    for (const auto& file : files) {
      const auto expected = plain.find(file.first);
      ASSERT_NE(expected, plain.end()) << file.first;
      EXPECT_EQ(file.second, expected->second) << file.first;
    }
    const auto checked = files.find(c.file);
    ASSERT_NE(checked, files.end());
    // Channel 0 holds the X keys and channel 1 the Y keys, one value for each frame.
    EXPECT_EQ(keyValues(checked->second, 0), c.positionX);
    EXPECT_EQ(keyValues(checked->second, 1), c.positionY);
  }
}

// Each rule converts to the same files when the capture is scanned from its
// file (every capture, by PELLMORA_STREAM_BYTES=1) as when it is loaded whole.
TEST_F(HtrRowsTest, EachRuleConvertsTheSameScannedFromItsFile) {
  // Both conversions use the same capture text, so a difference can come only from the way it is
  // read.
  for (const RowsCase& c : CASES) {
    SCOPED_TRACE(c.rule);
    int result = -1;
    Files whole;
    {
      // Lives only inside this block, so the setting for whole loading is gone before the one for
      // streaming is made. The result is declared outside the block to outlast it.
      const testing::ScopedEnv loaded(testing::STREAM_BYTES_VARIABLE, testing::WHOLE_STREAM_BYTES);
      whole = convert(c.capture, &result);
    }
    ASSERT_EQ(result, ACTIVATION_OK);
    const testing::ScopedEnv streamed(testing::STREAM_BYTES_VARIABLE, "1");
    // Compares the two maps whole, so a missing file, an extra file or one changed byte fails. The
    // call also sets the result that the next line checks.
    EXPECT_EQ(convert(c.capture, &result), whole);
    EXPECT_EQ(result, ACTIVATION_OK);
  }
}

// The plain capture's own values, so that the table's comparisons compare
// against the right motion.
TEST_F(HtrRowsTest, PlainCaptureValues) {
  // Pins what the table leaves open: the Z channel, and rotations that really vary. Without this,
  // a conversion that gave every frame the same rotation could still satisfy the comparisons.
  const Files files = convert(PLAIN);
  // Must hold before the lookups by name below, which throw when a file is absent.
  ASSERT_EQ(files.size(), 2u);
  // Channel 2 is Z: 30 and 31 in section A, divided by 10,000.
  EXPECT_EQ(keyValues(files.at("A.mot"), 2), (std::vector<std::string>{"0.003000", "0.003100"}));
  // The values -3 and -6 of section B; the sign has to survive the scaling.
  EXPECT_EQ(keyValues(files.at("B.mot"), 2), (std::vector<std::string>{"-0.000300", "-0.000600"}));
  // B's rotations differ between its frames, and from A's.
  EXPECT_NE(keyValues(files.at("B.mot"), 4)[0], keyValues(files.at("B.mot"), 4)[1]);
  // Channel 4 is one of the rotations. If the two segments shared a rotation, swapping their
  // sections would not show in it.
  EXPECT_NE(keyValues(files.at("A.mot"), 4)[0], keyValues(files.at("B.mot"), 4)[0]);
}

}  // namespace
}  // namespace pellmora

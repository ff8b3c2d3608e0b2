// Captures built to hurt: sizes far beyond any real capture, numbers beyond
// every range, bytes a text file should not hold. Each runs through the
// activation and the stand-in host's services, as a user's run would.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pellmora/htr/htr_scanner.h"
#include "pellmora/module/activation.h"
#include "pellmora/testing/host_fakes/fake_services.h"
#include "pellmora/testing/motion_lines.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using testing::keyValues;

class HtrHostileTest : public ::testing::Test {
 protected:
  // Converts `capture` into the emptied output directory; returns the result code.
  int convert(const std::string& capture) {
    for (const std::string& name : outputs())
      (void)std::remove(out.path(name).c_str());  // absent is fine
    testing::writeFile(input.path("capture.htr"), capture);
    EXPECT_EQ(testing::fakeSetDirectory(testing::dirOf(out).c_str()), 1);
    EXPECT_EQ(testing::fakeSetCapture(input.path("capture.htr").c_str()), 1);
    return activateConverter(ACTIVATION_VERSION, testing::fakeLookup, nullptr, nullptr);
  }
  std::vector<std::string> outputs() const {
    return testing::listDir(testing::dirOf(out));
  }
  std::string output(const std::string& name) const {
    return testing::readFile(out.path(name));
  }

  testing::ScratchDir input;
  testing::ScratchDir out;
};

constexpr const char* BASE = "[Header]\nNumFrames 2\n[BasePosition]\nHips 0 0 0 0 0 0 10\n";

TEST_F(HtrHostileTest, HundredThousandCharacterWords) {
  const std::string word(100000, 'w');
  const std::string digits(100000, '9');
  // A long word in the header is ignored; as a frame number it saturates and
  // the row is skipped; as a value it overflows to infinity.
  EXPECT_EQ(convert(word + "\n" + BASE + word + "\n[Hips]\n1 " + digits + " 0 0 0 0 0 1\n" +
                    digits + " 5 5 5 0 0 0 1\n2 7 0 0 0 0 0 1\n"),
            ACTIVATION_OK);
  ASSERT_EQ(outputs(), std::vector<std::string>{"Hips.mot"});
  EXPECT_EQ(keyValues(output("Hips.mot"), 0), (std::vector<std::string>{"inf", "0.000700"}));

  // A name of that length is compared whole; its file name is too long for
  // the file system, which fails that file alone.
  EXPECT_EQ(convert(std::string("x NumFrames 1 [BasePosition]\n") + word +
                    " 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n[" + word +
                    "] 1 1 1 1 1 1 1 1\n[B] 1 2 2 2 2 2 2 1"),
            ACTIVATION_FAILED);
  EXPECT_EQ(outputs(), std::vector<std::string>{"B.mot"});
}

TEST_F(HtrHostileTest, FourThousandCharacterSegmentName) {
  const std::string name(4000, 'n');
  WorkArea area;
  const std::string text =
      "x NumFrames 1 [BasePosition] " + name + " 0 0 0 0 0 0 1 [" + name + "] 1 1 2 3 0 0 0 1";
  area.text.assign(text.begin(), text.end());
  ASSERT_EQ(htrScan(&area), 1);
  EXPECT_EQ(area.segments[0].name, name);
  ASSERT_EQ(area.segments[0].rows.size(), 1u);
  EXPECT_EQ(area.segments[0].rows[0].values[2], 3.0f);
  EXPECT_EQ(convert(text), ACTIVATION_FAILED);  // no file system takes a 4,004-byte name
  EXPECT_TRUE(outputs().empty());
}

TEST_F(HtrHostileTest, TenThousandSegmentsOfOneFrame) {
  std::string base = "x NumFrames 1 [BasePosition]\n";
  std::string sections;
  for (int s = 0; s < 10000; ++s) {
    const std::string name = "S" + std::to_string(s);
    base += name + " 0 0 0 0 0 0 1\n";
    sections += "[" + name + "]\n1 " + std::to_string(s) + " 0 0 0 0 0 1\n";
  }
  EXPECT_EQ(convert(base + sections), ACTIVATION_OK);
  EXPECT_EQ(outputs().size(), 10000u);
  EXPECT_EQ(keyValues(output("S9999.mot"), 0), std::vector<std::string>{"0.999900"});
  EXPECT_EQ(keyValues(output("S0.mot"), 3), std::vector<std::string>{"-0.000000"});
}

// A name listed twice is one segment; its second section resumes the first.
TEST_F(HtrHostileTest, TwoSegmentsOfOneName) {
  EXPECT_EQ(convert("x NumFrames 1 [BasePosition]\nA 0 0 0 0 0 0 1\nA 0 0 0 0 0 0 1\n"
                    "[A]\n1 1 0 0 0 0 0 1\n[A]\n1 2 0 0 0 0 0 1\n"),
            ACTIVATION_OK);
  ASSERT_EQ(outputs(), std::vector<std::string>{"A.mot"});
  EXPECT_EQ(keyValues(output("A.mot"), 0), std::vector<std::string>{"0.000200"});  // the later one
}

// Thousands of headers of one segment resume its one section, and "[]" is
// nobody's header: a few kilobytes of them never turn into gigabytes of
// output, nor into a hidden ".mot".
TEST_F(HtrHostileTest, RepeatedHeadersWriteOneFile) {
  std::string capture = "x NumFrames 20000 [BasePosition]\nA 0 0 0 0 0 0 1\n[A] 1 1 0 0 0 0 0 1\n";
  for (int i = 0; i < 5000; ++i) capture += i % 2 ? "[]\n" : "[A]\n";
  capture += "[] 1 3 0 0 0 0 0 1\n[A] 2 4 0 0 0 0 0 1\n";
  EXPECT_EQ(convert(capture), ACTIVATION_OK);
  ASSERT_EQ(outputs(), (std::vector<std::string>{"A.mot"}));
  const std::vector<std::string> values = keyValues(output("A.mot"), 0);
  ASSERT_EQ(values.size(), 20000u);
  EXPECT_EQ(values[0], "0.000100");  // the row after "[]" was ignored
  EXPECT_EQ(values[1], "0.000400");
}

TEST_F(HtrHostileTest, MillionFramesAnnouncedWithoutRows) {
  EXPECT_EQ(convert("x NumFrames 1000000 [BasePosition] A 0 0 0 0 0 0 1 [A]\n"), ACTIVATION_FAILED);
  EXPECT_TRUE(outputs().empty());
}

TEST_F(HtrHostileTest, FrameNumbersOutOfEveryRange) {
  // Frames -1, 2^31 and 99999999999 are skipped; the first row (-1) makes
  // the capture count from 1.
  EXPECT_EQ(
      convert(std::string(BASE) + "[Hips]\n-1 1 0 0 0 0 0 1\n2147483648 2 0 0 0 0 0 1\n"
                                  "99999999999 3 0 0 0 0 0 1\n1 4 0 0 0 0 0 1\n2 5 0 0 0 0 0 1\n"),
      ACTIVATION_OK);
  EXPECT_EQ(keyValues(output("Hips.mot"), 0), (std::vector<std::string>{"0.000400", "0.000500"}));
  // A first row of frame 0 makes it count from 0: frame 0 is key 0.
  EXPECT_EQ(convert(std::string(BASE) + "[Hips]\n0 1 0 0 0 0 0 1\n-1 2 0 0 0 0 0 1\n"
                                        "2147483648 3 0 0 0 0 0 1\n1 4 0 0 0 0 0 1\n"),
            ACTIVATION_OK);
  EXPECT_EQ(keyValues(output("Hips.mot"), 0), (std::vector<std::string>{"0.000100", "0.000400"}));
}

TEST_F(HtrHostileTest, NulEndsTheCapture) {
  std::string capture = std::string(BASE) + "[Hips]\n1 1 0 0 0 0 0 1\n2 2 0";
  capture += '\0';
  capture += " 0 0 0 0 1\n2 9 0 0 0 0 0 1\n";
  EXPECT_EQ(convert(capture), ACTIVATION_OK);
  EXPECT_EQ(keyValues(output("Hips.mot"), 0), (std::vector<std::string>{"0.000100", "0.000200"}));
  EXPECT_EQ(keyValues(output("Hips.mot"), 1), (std::vector<std::string>{"0.000000", "0.000000"}));
}

TEST_F(HtrHostileTest, OnlyCommentLines) {
  EXPECT_EQ(convert("#\n#\n# NumFrames 2 [BasePosition] A 0 0 0 0 0 0 1 [A] 1 1 1 1 1 1 1 1\n#"),
            ACTIVATION_OK);
  EXPECT_TRUE(outputs().empty());
}

// The smallest capture that showed a comment running past a lone CR.
TEST(HtrHostileScan, CommentEndsAtALoneCarriageReturn) {
  WorkArea area;
  const std::string text = "#c\rx NumFrames 1 [BasePosition] A 0 0 0 0 0 0 1 [A] 1 1 1 1 1 1 1 1";
  area.text.assign(text.begin(), text.end());
  EXPECT_EQ(htrScan(&area), 1);
  EXPECT_EQ(area.frameCount, 1);
}

// Carriage returns are white space; a comment ends at either line end, so a
// capture with comment rows converts the same with LF, CRLF or CR alone.
TEST_F(HtrHostileTest, LineEndsOfEveryKind) {
  const std::string capture =
      "# capture\n[Header]\nNumFrames 2\n[BasePosition]\n#SegmentName Tx Ty Tz Rx Ry Rz "
      "BoneLength\n"
      "Hips 0 0 0 0 0 0 10\n[Hips]\n#Fr Tx Ty Tz Rx Ry Rz SF\n1 1.5 2 3 10 20 30 1\n2 1.5 2 3 10 "
      "20 30 1";
  ASSERT_EQ(convert(capture), ACTIVATION_OK);
  const std::string expected = output("Hips.mot");
  ASSERT_EQ(keyValues(expected, 0).size(), 2u);
  for (const char* lineEnd : {"\r\n", "\r"}) {
    std::string text;
    for (char c : capture) text += c == '\n' ? std::string(lineEnd) : std::string(1, c);
    EXPECT_EQ(convert(text), ACTIVATION_OK) << (lineEnd[1] ? "CRLF" : "CR");
    EXPECT_EQ(output("Hips.mot"), expected) << (lineEnd[1] ? "CRLF" : "CR");
  }
}

}  // namespace
}  // namespace pellmora

#include "pellmora/convert/conversion_account.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

ConversionOptions optionsOf(const char* keyRate, const char* units, bool unwrap, bool withBase) {
  ConversionOptions o;
  std::string error;
  EXPECT_EQ(parseKeyRateOption(keyRate, &o, &error), 1) << error;
  EXPECT_EQ(parseUnitsOption(units, &o, &error), 1) << error;
  o.unwrap = unwrap;
  o.withBase = withBase;
  return o;
}

std::string capture(const std::string& header) {
  return "# c\n[Header]\nNumFrames 1\n" + header +
         "[SegmentNames&Hierarchy]\nHips GLOBAL\n[BasePosition]\nHips 1 2 3 0 0 0 10\n"
         "[Hips]\n1 0 0 0 0 0 0 1\n";
}

TEST(ConversionAccount, DeclaredAssumedUsedAndChosen) {
  using Entry = ConversionAccountEntry;
  const struct {
    const char* what;
    std::string header;
    ConversionOptions options;
    std::vector<Entry> expected;
  } cases[] = {
      {"a full header, no option",
       "DataFrameRate 30\nCalibrationUnits cm\nScaleFactor 2\nGlobalAxisofGravity Z\n"
       "EulerRotationOrder XYZ\n",
       optionsOf("25", "capture", false, false),
       {{"key rate", "30", "", "25 keys per second (the motion file's rate)", ""},
        {"units", "cm, ScaleFactor 2", "", "positions x 0.0001", ""},
        {"up axis", "Z", "", "the capture's axes, as they are (no option turns them)", ""},
        {"rotation order", "XYZ", "", "XYZ read, written as heading, pitch and bank", ""}}},
      {"an empty header, every option",
       "",
       optionsOf("capture", "metres", true, true),
       {{"key rate", "", "25 (no usable DataFrameRate)", "25 keys per second", "key-rate=capture"},
        {"units", "", "mm", "positions x 0.001 (metres)", "units=metres"},
        {"up axis", "", "Y", "the capture's axes, as they are (no option turns them)", ""},
        {"rotation order", "", "ZYX",
         "ZYX read, written as heading, pitch and bank, each key nearest the previous one",
         "unwrap"},
        {"base pose", "[BasePosition]", "", "composed into each segment's motion", "with-base"}}},
      {"numbers, an order it does not know",
       "DataFrameRate 120\nCalibrationUnits parsec\nEulerRotationOrder QRS\n",
       optionsOf("60", "0.5", false, false),
       {{"key rate", "120", "", "60 keys per second", "key-rate=60"},
        {"units", "parsec", "mm (CalibrationUnits not known)", "positions x 0.5", "units=0.5"},
        {"up axis", "", "Y", "the capture's axes, as they are (no option turns them)", ""},
        {"rotation order", "QRS", "ZYX (the order given is not known)",
         "ZYX read, written as heading, pitch and bank", ""}}},
  };
  for (const auto& c : cases) {
    testing::ScratchDir dir;
    testing::writeFile(dir.path("c.htr"), capture(c.header));
    std::vector<Entry> entries;
    std::string error;
    ASSERT_EQ(conversionAccountOfFile(dir.path("c.htr").c_str(), &c.options, &entries, &error), 1)
        << c.what << ": " << error;
    ASSERT_EQ(entries.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].quantity, c.expected[i].quantity) << c.what;
      EXPECT_EQ(entries[i].declared, c.expected[i].declared)
          << c.what << " " << entries[i].quantity;
      EXPECT_EQ(entries[i].assumed, c.expected[i].assumed) << c.what << " " << entries[i].quantity;
      EXPECT_EQ(entries[i].used, c.expected[i].used) << c.what << " " << entries[i].quantity;
      EXPECT_EQ(entries[i].option, c.expected[i].option) << c.what << " " << entries[i].quantity;
    }
  }
}

TEST(ConversionAccount, NotesAnOptionAnswersSayWhatWasDone) {
  const auto note = [](const char* code) {
    return CaptureFinding{code, FindingLevel::NOTE, std::string("the check's ") + code, 3, 1};
  };
  const struct {
    const char* code;
    ConversionOptions options;
    const char* message;  // the start of the new message; null: unchanged
  } cases[] = {
      {"key-rate", optionsOf("capture", "capture", false, false),
       "--key-rate=capture: 30 keys per second"},
      {"key-rate", optionsOf("25", "metres", true, true), nullptr},
      {"units", optionsOf("25", "metres", false, false), "--units=metres: positions x 0.001"},
      {"units", optionsOf("capture", "capture", true, true), nullptr},
      {"base-position", optionsOf("25", "capture", false, true), "--with-base: "},
      {"base-position", optionsOf("capture", "metres", true, false), nullptr},
      {"angle-flips", optionsOf("25", "capture", true, false), "--unwrap: "},
      {"angle-flips", optionsOf("capture", "metres", false, true), nullptr},
  };
  testing::ScratchDir dir;
  testing::writeFile(dir.path("c.htr"), capture("DataFrameRate 30\n"));
  for (const auto& c : cases) {
    std::vector<ConversionAccountEntry> entries;
    std::string error;
    ASSERT_EQ(conversionAccountOfFile(dir.path("c.htr").c_str(), &c.options, &entries, &error), 1);
    CaptureReport report;
    report.findings = {note(c.code),
                       CaptureFinding{"frame-gap", FindingLevel::WARNING, "gap", 0, 2}};
    answerNotesByOptions(&c.options, entries, &report);
    ASSERT_EQ(report.findings.size(), 2u);
    EXPECT_EQ(report.findings[0].code, c.code);
    EXPECT_EQ(report.findings[0].line, 3);
    if (c.message) {
      EXPECT_EQ(report.findings[0].message.rfind(c.message, 0), 0u)
          << c.code << ": " << report.findings[0].message;
    } else {
      EXPECT_EQ(report.findings[0].message, std::string("the check's ") + c.code);
    }
    EXPECT_EQ(report.findings[1].message, "gap");  // a warning is never answered
  }
}

}  // namespace
}  // namespace pellmora

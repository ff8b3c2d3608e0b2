/*
 * Checks the JSON forms by round trip: a record is written, read back and written again, and the
 * two outputs must match. The first test does this for the proof, the account and the capture
 * report, including null, NaN and nested values. The second compares the page form with the report
 * form.
 */
#include "report/report_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/report_fields.h"

namespace pellmora {
namespace {

// Every field travels: a record written and read back is written the same.
TEST(ReportJson, EveryFieldReadsBack) {
  VerifyResult proof;
  proof.error = "";
  proof.passed = false;
  proof.toleranceMm = 0.5;
  proof.segments = 3;
  proof.frames = 12;
  proof.maxDistance = std::nan("");  // written null, read back NaN
  proof.maxDistanceMm = 1.25;
  proof.unitsKnown = false;
  // The byte E9 followed by "t" is not valid UTF-8, so dumping this proof also exercises the
  // replacement by U+FFFD.
  proof.distanceJoint = "Kn\xe9t";
  proof.worstJoint = "Hip";
  proof.worstFrame = 7;
  proof.boundedJoints = 3;
  proof.farOffJoints = 2;
  proof.otherOptionsLikely = true;
  proof.fault = {"Hip", 2, "out/Hip.take2.mot", 4, 9, 10};
  const Json written = verifyJson(proof);
  EXPECT_TRUE(written.at("error").is_null());
  EXPECT_TRUE(written.at("rotationJoint").is_null());  // an empty joint is none
  // Looked for in the text because the Json value still holds a NaN number; the null appears on
  // dumping.
  EXPECT_NE(jsonDocumentText(written).find("\"maxDistance\": null,"), std::string::npos);
  const VerifyResult back = verifyFromJson(written);
  EXPECT_TRUE(std::isnan(back.maxDistance));
  EXPECT_EQ(back.fault.file, "out/Hip.take2.mot");
  // Compared as text, since NaN is unequal to itself and would make two matching Json values
  // differ.
  EXPECT_EQ(jsonDocumentText(verifyJson(back)), jsonDocumentText(written));

  // An empty segment is what makes a fault absent.
  proof.fault = {};
  EXPECT_TRUE(verifyJson(proof).at("fault").is_null());
  EXPECT_TRUE(verifyFromJson(verifyJson(proof)).fault.segment.empty());

  const std::vector<ConversionAccountEntry> account = {
      {"key rate", "30", "", "25 keys per second", ""},
      {"units", "", "mm", "x 0.0001", "units=capture"}};
  const Json a = accountJson(account);
  EXPECT_TRUE(a.at(0).at("assumed").is_null());
  EXPECT_EQ(a.at(1).at("option"), "units=capture");
  // No NaN can occur in these text fields, so the Json values are compared directly.
  EXPECT_EQ(accountJson(accountFromJson(a)), a);

  CaptureReport report;
  // The frame rate and scale factor are left unset, so they make the trip as null.
  report.hasNumFrames = true;
  report.numFrames = 2;
  report.effectiveEulerRotationOrder = "ZYX";
  report.effectiveRotationUnits = "Degrees";
  // The inner braces give the segment one take, which covers a list nested inside a list.
  report.segments.push_back({"A", "A.mot", 2, 1, 2, {{1, 2, 1, 2, 2, "A.mot"}}});
  report.findings.push_back({"frame-gap", FindingLevel::WARNING, "frames 3 to 4", 40, 2, true});
  report.outputBytes = 1234;
  Json object;
  addCaptureReportJson(report, &object);
  // The count goes by level: one WARNING finding gives 1.
  EXPECT_EQ(object.at("warnings"), 1);
  EXPECT_EQ(object.at("findings").at(0).at("level"), "warning");
  CaptureReport read;
  captureReportFromJson(object, &read);
  Json again;
  addCaptureReportJson(read, &again);
  // The counts are not read back, so equality here also shows that they are worked out again from
  // the findings.
  EXPECT_EQ(again, object);
}

// The page takes the same fields, texts as they are and the fault as its phrase.
TEST(ReportJson, PageFormKeepsTextsAndSaysTheFault) {
  VerifyResult proof;
  proof.worstJoint = "Hip";
  proof.fault = {"Hip", 1, "Hip.mot", 0, 1, 2};
  const Json page = verifyPageJson(proof, "segment Hip");
  // The same empty error is null in the report form.
  EXPECT_EQ(page.at("error"), "");
  EXPECT_EQ(page.at("distanceJoint"), "");
  EXPECT_EQ(page.at("worstJoint"), "Hip");
  EXPECT_EQ(page.at("fault"), "segment Hip");
  std::vector<std::string> keys, pageKeys;
  const Json report = verifyJson(proof);
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  for (const auto& [key, value] : page.items()) pageKeys.push_back(key);
  // Vectors compare in order, so this fails if a key is missing, added or moved, including
  // "fault", which the page overwrites.
  EXPECT_EQ(pageKeys, keys);
}

}  // namespace
}  // namespace pellmora

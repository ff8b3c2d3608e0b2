#include "host/report_json.h"

#include <gtest/gtest.h>

#include <string>

#include "host/capture_outcome_fixture.h"

namespace pellmora {
namespace {

using testing::expectSame;
using testing::fullOutcome;

TEST(CaptureOutcome, TravelsWholeAsJson) {
  const CaptureOutcome full = fullOutcome("take.htr", 3);
  const CaptureOutcome back = outcomeFromJson(Json::from_cbor(Json::to_cbor(outcomeJson(full))));
  expectSame(full, back);
  EXPECT_EQ(back.report.segments.at(2).name,
            "Kn\xe9"
            "2");
  EXPECT_EQ(back.report.findings.at(0).count, 2);
  EXPECT_EQ(back.notWritten, full.notWritten);

  CaptureOutcome unread;
  unread.path = "gone.htr";
  unread.converting = true;
  unread.error = "cannot read the capture: No such file or directory";
  expectSame(unread, outcomeFromJson(outcomeJson(unread)));
  EXPECT_FALSE(outcomeJson(unread).contains("conversion"));
}

TEST(HostReportDocument, CarriesTheErrorOrNull) {
  const Json captures = Json::array({outcomeJson(fullOutcome("take.htr", 1))});
  const struct {
    const char* mode;
    std::string error;
    int status;
  } cases[] = {{"convert", "", 1}, {"check", "", 0}, {nullptr, "no capture given", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const Json document = Json::parse(jsonDocumentText(
        hostReportDocument(c.mode, c.error.empty() ? captures : Json::array(), c.error, c.status)));
    EXPECT_EQ(document.at("program"), "pellmora-host");
    EXPECT_EQ(document.at("version"), PELLMORA_VERSION);
    EXPECT_EQ(document.at("mode"), c.mode == nullptr ? Json(nullptr) : Json(c.mode));
    EXPECT_EQ(document.at("error"), c.error.empty() ? Json(nullptr) : Json(c.error));
    EXPECT_EQ(document.at("captures").size(), c.error.empty() ? 1u : 0u);
    EXPECT_EQ(document.at("exitStatus"), c.status);
  }
}

}  // namespace
}  // namespace pellmora

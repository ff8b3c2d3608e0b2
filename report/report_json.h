#pragma once

// The one JSON form of each result: the capture check's report and findings, the account
// of a conversion and its proof, written and read back from the fields report_fields.h
// names. pellmora-host's --json (and its --jobs children), pellmora-view's page and the
// Python package all take them from here; the shapes are in docs/checking.md.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pellmora/check/capture_check.h"
#include "pellmora/check/conversion_account.h"
#include "pellmora/proof/verify.h"

namespace pellmora {

// JSON objects keep their keys in the order written, for people reading the report.
using Json = nlohmann::ordered_json;

// The check's part of a read capture's object, added to `object`: header, what the
// conversion uses, frames, segments, findings, the output size and the counts.
void addCaptureReportJson(const CaptureReport& report, Json* object);
// The same read back from such an object (the counts are the findings').
void captureReportFromJson(const Json& object, CaptureReport* report);

// The account of what the conversion takes, assumes and is told, and back.
Json accountJson(const std::vector<ConversionAccountEntry>& account);
std::vector<ConversionAccountEntry> accountFromJson(const Json& array);

// The proof's figures, and back (a NaN figure is written null and reads back as NaN).
Json verifyJson(const VerifyResult& result);
VerifyResult verifyFromJson(const Json& object);

// The proof as pellmora-view's page reads it: the same fields, each text as it is (empty,
// not null), the fault as `faultText` says it.
Json verifyPageJson(const VerifyResult& result, const std::string& faultText);

// `document` as printed: indented by two, a final newline, bytes that are not UTF-8 as
// U+FFFD.
std::string jsonDocumentText(const Json& document);

}  // namespace pellmora

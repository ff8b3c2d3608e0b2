/*
 * Turns result records into JSON and back by walking the field lists of report_fields.h. Going
 * out, recordJson visits the fields and overload resolution picks the valueJson for the member's
 * type, which calls recordJson again for nested records and lists; recordFromJson and
 * valueFromJson mirror this on the way in. A Form passed down the calls decides whether an empty
 * optional text becomes null. The capture report's header and totals are written by hand, so its
 * writer and reader must be changed together.
 */
#include "report/report_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "report/report_fields.h"

namespace pellmora {
namespace {

// How a record's fields are written: as the report gives them, or as the page reads them.
enum class Form : std::uint8_t { REPORT, PAGE };

// Declared ahead because the overloads for nested records and lists call it, while its own body
// needs those overloads.
template <ResultRecord R>
Json recordJson(const R& record, Form form);

Json valueJson(const std::string& text, unsigned fieldForm, Form form) {
  // With FIELD_OPTIONAL, "" becomes null in a REPORT and stays "" in a PAGE. Without that bit, ""
  // stays "" in both.
  if (form == Form::REPORT && (fieldForm & FIELD_OPTIONAL) != 0 && text.empty()) return nullptr;
  return text;
}

Json valueJson(FindingLevel level, unsigned /*fieldForm*/, Form /*form*/) {
  return level == FindingLevel::WARNING ? "warning" : "note";
}

// A NaN stays a number in the Json value and turns into null when the document is dumped as text.
template <class T>
requires std::is_arithmetic_v<T> Json valueJson(T value, unsigned /*fieldForm*/, Form /*form*/) {
  return value;
}

template <ResultRecord R>
Json valueJson(const R& record, unsigned /*fieldForm*/, Form form) {
  // Tested at compile time, since a record without absent() would not compile the call below. A
  // fault with an empty segment becomes null here.
  if constexpr (MaybeAbsent<R>) {
    if (Fields<R>::absent(record)) return nullptr;
  }
  return recordJson(record, form);
}

template <ResultRecord R>
Json valueJson(const std::vector<R>& records, unsigned /*fieldForm*/, Form form) {
  Json list = Json::array();
  // Items go straight to recordJson, so absent() is not asked and an item is written as an object,
  // not null.
  for (const R& record : records) list.push_back(recordJson(record, form));
  return list;
}

template <ResultRecord R>
Json recordJson(const R& record, Form form) {
  Json object = Json::object();
  Fields<R>::each([&](const auto& field) {
    // Keys land in visiting order because Json is an ordered object, so reordering the visits
    // reorders the output.
    object[field.json] = valueJson(record.*field.member, field.form, form);
  });
  return object;
}

template <ResultRecord R>
void recordFromJson(const Json& object, R* record);

// Null becomes an empty text, which undoes the null written for an empty optional one.
void valueFromJson(const Json& value, std::string* text) {
  *text = value.is_string() ? value.get<std::string>() : std::string();
}

void valueFromJson(const Json& value, FindingLevel* level) {
  *level = value.get<std::string>() == "warning" ? FindingLevel::WARNING : FindingLevel::NOTE;
}

// Accepts both shapes of NaN: null from parsed text, and a NaN number from a Json value that was
// not dumped.
void valueFromJson(const Json& value, double* number) {
  *number = value.is_number() ? value.get<double>() : std::nan("");
}

// Unlike a double, a null here makes get throw, as there is no integer that stands for "none".
template <class T>
requires std::is_integral_v<T>
void valueFromJson(const Json& value, T* number) {
  *number = value.get<T>();
}

template <ResultRecord R>
void valueFromJson(const Json& value, R* record) {
  *record = R{};
  // Null leaves the defaults set above, so a fault written as null comes back with an empty
  // segment and counts as absent again.
  if (!value.is_null()) recordFromJson(value, record);
}

template <ResultRecord R>
void valueFromJson(const Json& value, std::vector<R>* records) {
  records->clear();
  // emplace_back returns the new element, which is filled in place; keys an item lacks keep that
  // element's defaults.
  for (const Json& item : value) recordFromJson(item, &records->emplace_back());
}

// A key the object lacks keeps the record's default (documents of older versions).
template <ResultRecord R>
void recordFromJson(const Json& object, R* record) {
  Fields<R>::each([&](const auto& field) {
    if (const auto found = object.find(field.json); found != object.end()) {
      valueFromJson(*found, &(record->*field.member));
    }
  });
}

Json optionalText(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

std::string textOr(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

long long findingsOf(const CaptureReport& report, FindingLevel level) {
  return std::count_if(report.findings.begin(), report.findings.end(),
                       [level](const CaptureFinding& f) { return f.level == level; });
}

}  // namespace

void addCaptureReportJson(const CaptureReport& r, Json* j) {
  Json header;
  // Null marks a value the header did not give, which keeps a given 0 distinct from none.
  header["NumFrames"] = r.hasNumFrames ? Json(r.numFrames) : Json(nullptr);
  header["DataFrameRate"] = r.hasDataFrameRate ? Json(r.dataFrameRate) : Json(nullptr);
  header["EulerRotationOrder"] = optionalText(r.eulerRotationOrder);
  header["RotationUnits"] = optionalText(r.rotationUnits);
  header["CalibrationUnits"] = optionalText(r.calibrationUnits);
  header["ScaleFactor"] = r.hasScaleFactor ? Json(r.scaleFactor) : Json(nullptr);
  (*j)["header"] = header;
  (*j)["conversionUses"] = {{"EulerRotationOrder", r.effectiveEulerRotationOrder},
                            {"RotationUnits", r.effectiveRotationUnits}};
  (*j)["frameBase"] = r.frameBase;
  (*j)["takes"] = r.takes;
  (*j)["segments"] = valueJson(r.segments, FIELD_PLAIN, Form::REPORT);
  (*j)["findings"] = valueJson(r.findings, FIELD_PLAIN, Form::REPORT);
  (*j)["outputBytes"] = r.outputBytes;
  (*j)["warnings"] = findingsOf(r, FindingLevel::WARNING);
  (*j)["notes"] = findingsOf(r, FindingLevel::NOTE);
}

void captureReportFromJson(const Json& j, CaptureReport* r) {
  // at() throws when a key is missing, so the header and the parts read with it are required,
  // unlike the record fields, which may be left out.
  const Json& h = j.at("header");
  r->hasNumFrames = h.at("NumFrames").is_number();
  // On null the flag turns false and numFrames keeps what the caller's report held, so check the
  // flag before using the number.
  if (r->hasNumFrames) r->numFrames = h.at("NumFrames").get<int>();
  r->hasDataFrameRate = h.at("DataFrameRate").is_number();
  if (r->hasDataFrameRate) r->dataFrameRate = h.at("DataFrameRate").get<double>();
  r->eulerRotationOrder = textOr(h.at("EulerRotationOrder"));
  r->rotationUnits = textOr(h.at("RotationUnits"));
  const Json& uses = j.at("conversionUses");
  r->effectiveEulerRotationOrder = uses.at("EulerRotationOrder").get<std::string>();
  r->effectiveRotationUnits = uses.at("RotationUnits").get<std::string>();
  r->calibrationUnits = textOr(h.at("CalibrationUnits"));
  r->hasScaleFactor = h.at("ScaleFactor").is_number();
  if (r->hasScaleFactor) r->scaleFactor = h.at("ScaleFactor").get<double>();
  r->frameBase = j.at("frameBase").get<int>();
  r->takes = j.at("takes").get<int>();
  valueFromJson(j.at("segments"), &r->segments);
  valueFromJson(j.at("findings"), &r->findings);
  // The one key read here that may be missing; it then counts as 0. The LL makes value() read a
  // long long, so large sizes are not cut to int.
  r->outputBytes = j.value("outputBytes", 0LL);
}

Json accountJson(const std::vector<ConversionAccountEntry>& account) {
  return valueJson(account, FIELD_PLAIN, Form::REPORT);
}

std::vector<ConversionAccountEntry> accountFromJson(const Json& array) {
  std::vector<ConversionAccountEntry> account;
  valueFromJson(array, &account);
  return account;
}

Json verifyJson(const VerifyResult& result) {
  return recordJson(result, Form::REPORT);
}

VerifyResult verifyFromJson(const Json& object) {
  VerifyResult result;
  recordFromJson(object, &result);
  return result;
}

Json verifyPageJson(const VerifyResult& result, const std::string& faultText) {
  Json page = recordJson(result, Form::PAGE);
  // Assigning to an existing key replaces the value in its old position, so the page keeps the
  // report's key order.
  page["fault"] = faultText;
  return page;
}

std::string jsonDocumentText(const Json& document) {
  // Paths and segment names are bytes; any that are not UTF-8 show as U+FFFD.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace pellmora

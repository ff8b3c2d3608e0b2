#include "host/report_json.h"

#include <cmath>
#include <utility>

#include "cli/command_line.h"
#include "host/host_services.h"

namespace pellmora {
namespace {

Json optionalText(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

std::string textOr(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::vector<std::string> withoutPrefix(const Json& paths, const std::string& prefix) {
  std::vector<std::string> names;
  for (const Json& path : paths) {
    std::string name = path.get<std::string>();
    if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
    names.push_back(std::move(name));
  }
  return names;
}

Json withPrefix(const std::vector<std::string>& names, const std::string& prefix) {
  Json paths = Json::array();
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

// The check's part of a read capture's object: header, frames, segments, findings.
void addReportJson(const CaptureReport& r, Json* j) {
  Json header;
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
  (*j)["segments"] = Json::array();
  for (const CaptureSegmentReport& s : r.segments) {
    Json takes = Json::array();
    for (const CaptureTakeReport& t : s.takes) {
      takes.push_back({{"take", t.take},
                       {"rows", t.rows},
                       {"firstFrame", t.firstFrame},
                       {"lastFrame", t.lastFrame},
                       {"frames", t.frameCount},
                       {"file", t.fileName}});
    }
    (*j)["segments"].push_back({{"name", s.name},
                                {"file", s.fileName},
                                {"rows", s.rows},
                                {"firstFrame", s.firstFrame},
                                {"lastFrame", s.lastFrame},
                                {"takes", takes}});
  }
  (*j)["findings"] = Json::array();
  for (const CaptureFinding& f : r.findings) {
    (*j)["findings"].push_back({{"code", f.code},
                                {"level", f.level == FindingLevel::WARNING ? "warning" : "note"},
                                {"message", f.message},
                                {"line", f.line},
                                {"count", f.count},
                                {"answered", f.answered}});
  }
  (*j)["outputBytes"] = r.outputBytes;
  (*j)["warnings"] = countFindings(r, FindingLevel::WARNING);
  (*j)["notes"] = countFindings(r, FindingLevel::NOTE);
}

// The account of what the conversion takes, assumes and is told.
Json accountJson(const std::vector<ConversionAccountEntry>& account) {
  Json a = Json::array();
  for (const ConversionAccountEntry& e : account) {
    a.push_back({{"quantity", e.quantity},
                 {"declared", optionalText(e.declared)},
                 {"assumed", optionalText(e.assumed)},
                 {"used", e.used},
                 {"option", optionalText(e.option)}});
  }
  return a;
}

void accountFromJson(const Json& a, std::vector<ConversionAccountEntry>* account) {
  for (const Json& e : a) {
    account->push_back({e.at("quantity").get<std::string>(), textOr(e.at("declared")),
                        textOr(e.at("assumed")), e.at("used").get<std::string>(),
                        textOr(e.at("option"))});
  }
}

// The proof's figures: null when it was not run.
Json verifyJson(const CaptureOutcome& o) {
  if (!o.verified) return nullptr;
  const VerifyResult& v = o.verify;
  Json j;
  j["error"] = optionalText(v.error);
  j["passed"] = v.passed;
  j["toleranceMm"] = v.toleranceMm;
  j["reduceToleranceMm"] = v.reduceToleranceMm;
  j["segments"] = v.segments;
  j["frames"] = v.frames;
  j["maxDistance"] = v.maxDistance;
  j["maxDistanceMm"] = v.maxDistanceMm;
  j["unitsKnown"] = v.unitsKnown;
  j["distanceJoint"] = optionalText(v.distanceJoint);
  j["distanceFrame"] = v.distanceFrame;
  j["maxRotationDegrees"] = v.maxRotationDegrees;
  j["rotationJoint"] = optionalText(v.rotationJoint);
  j["rotationFrame"] = v.rotationFrame;
  j["maxDistanceBoundMm"] = v.maxDistanceBoundMm;
  j["maxBoundMm"] = v.maxBoundMm;
  j["worstRatio"] = v.worstRatio;
  j["worstDistanceMm"] = v.worstDistanceMm;
  j["worstBoundMm"] = v.worstBoundMm;
  j["worstJoint"] = optionalText(v.worstJoint);
  j["worstFrame"] = v.worstFrame;
  j["boundedJoints"] = v.boundedJoints;
  j["farOffJoints"] = v.farOffJoints;
  j["otherOptionsLikely"] = v.otherOptionsLikely;
  j["atKeys"] = v.atKeys;
  j["deviation"] = v.deviation;
  j["deviationMm"] = v.deviationMm;
  j["deviationJoint"] = optionalText(v.deviationJoint);
  j["deviationFrame"] = v.deviationFrame;
  j["deviationFrames"] = v.deviationFrames;
  j["framesAfterLastKey"] = v.framesAfterLastKey;
  j["afterLastKeyMm"] = v.afterLastKeyMm;
  j["afterLastKeyJoint"] = optionalText(v.afterLastKeyJoint);
  j["afterLastKeyFrame"] = v.afterLastKeyFrame;
  j["keysWritten"] = v.keysWritten;
  j["keysOneKeyPerFrame"] = v.keysOneKeyPerFrame;
  j["bytesWritten"] = v.bytesWritten;
  j["bytesOneKeyPerFrame"] = v.bytesOneKeyPerFrame;
  if (v.fault.segment.empty()) {
    j["fault"] = nullptr;
  } else {
    j["fault"] = {{"segment", v.fault.segment}, {"take", v.fault.take}, {"file", v.fault.file},
                  {"channel", v.fault.channel}, {"key", v.fault.key},   {"frame", v.fault.frame}};
  }
  return j;
}

void verifyFromJson(const Json& j, CaptureOutcome* o) {
  if (j.is_null()) return;
  o->verified = true;
  VerifyResult& v = o->verify;
  v.error = textOr(j.at("error"));
  v.passed = j.at("passed").get<bool>();
  v.toleranceMm = j.at("toleranceMm").get<double>();
  v.reduceToleranceMm = j.at("reduceToleranceMm").get<double>();
  v.segments = j.at("segments").get<int>();
  v.frames = j.at("frames").get<int>();
  // A NaN distance prints as null.
  const auto real = [](const Json& value) {
    return value.is_number() ? value.get<double>() : std::nan("");
  };
  v.maxDistance = real(j.at("maxDistance"));
  v.maxDistanceMm = real(j.at("maxDistanceMm"));
  v.unitsKnown = j.at("unitsKnown").get<bool>();
  v.distanceJoint = textOr(j.at("distanceJoint"));
  v.distanceFrame = j.at("distanceFrame").get<int>();
  v.maxRotationDegrees = real(j.at("maxRotationDegrees"));
  v.rotationJoint = textOr(j.at("rotationJoint"));
  v.rotationFrame = j.at("rotationFrame").get<int>();
  v.maxDistanceBoundMm = real(j.at("maxDistanceBoundMm"));
  v.maxBoundMm = real(j.at("maxBoundMm"));
  v.worstRatio = real(j.at("worstRatio"));
  v.worstDistanceMm = real(j.at("worstDistanceMm"));
  v.worstBoundMm = real(j.at("worstBoundMm"));
  v.worstJoint = textOr(j.at("worstJoint"));
  v.worstFrame = j.at("worstFrame").get<int>();
  v.boundedJoints = j.at("boundedJoints").get<int>();
  v.farOffJoints = j.at("farOffJoints").get<int>();
  v.otherOptionsLikely = j.at("otherOptionsLikely").get<bool>();
  v.atKeys = j.at("atKeys").get<bool>();
  v.deviation = real(j.at("deviation"));
  v.deviationMm = real(j.at("deviationMm"));
  v.deviationJoint = textOr(j.at("deviationJoint"));
  v.deviationFrame = j.at("deviationFrame").get<int>();
  v.deviationFrames = j.at("deviationFrames").get<int>();
  v.framesAfterLastKey = j.at("framesAfterLastKey").get<int>();
  v.afterLastKeyMm = real(j.at("afterLastKeyMm"));
  v.afterLastKeyJoint = textOr(j.at("afterLastKeyJoint"));
  v.afterLastKeyFrame = j.at("afterLastKeyFrame").get<int>();
  v.keysWritten = j.at("keysWritten").get<long long>();
  v.keysOneKeyPerFrame = j.at("keysOneKeyPerFrame").get<long long>();
  v.bytesWritten = j.at("bytesWritten").get<long long>();
  v.bytesOneKeyPerFrame = j.at("bytesOneKeyPerFrame").get<long long>();
  if (const Json& f = j.at("fault"); !f.is_null()) {
    v.fault.segment = f.at("segment").get<std::string>();
    v.fault.take = f.at("take").get<int>();
    v.fault.file = f.at("file").get<std::string>();
    v.fault.channel = f.at("channel").get<int>();
    v.fault.key = f.at("key").get<int>();
    v.fault.frame = f.at("frame").get<int>();
  }
}

// The conversion's part: where, refused or run, and the motion files.
Json conversionJson(const CaptureOutcome& o) {
  Json c;
  c["directory"] = o.directory;
  c["refused"] = optionalText(o.refused);
  c["ran"] = o.ran;
  c["result"] = o.ran ? Json(o.result) : Json(nullptr);
  c["meaning"] = o.ran ? Json(hostResultText(o.result, o.reason)) : Json(nullptr);
  c["reason"] = o.ran ? optionalText(o.reason) : Json(nullptr);
  c["created"] = withPrefix(o.created, o.directory);
  c["replaced"] = withPrefix(o.replaced, o.directory);
  c["notWritten"] = withPrefix(o.notWritten, o.directory);
  c["changed"] = o.changed;
  c["verify"] = verifyJson(o);
  return c;
}

}  // namespace

Json outcomeJson(const CaptureOutcome& o) {
  Json j;
  j["path"] = o.path;
  j["read"] = o.read;
  if (!o.read) j["error"] = o.error;
  if (o.read) addReportJson(o.report, &j);
  if (o.read) j["account"] = accountJson(o.account);
  if (o.read && o.converting) j["conversion"] = conversionJson(o);
  if (o.read && !o.converting && o.verified) j["verify"] = verifyJson(o);
  if (o.read && !o.converting) j["refused"] = optionalText(o.refused);
  j["converting"] = o.converting;
  j["failed"] = outcomeFailed(o);
  return j;
}

CaptureOutcome outcomeFromJson(const Json& j) {
  CaptureOutcome o;
  o.path = j.at("path").get<std::string>();
  o.converting = j.at("converting").get<bool>();
  o.read = j.at("read").get<bool>();
  if (!o.read) {
    o.error = j.at("error").get<std::string>();
    return o;
  }
  if (!o.converting && j.contains("refused")) o.refused = textOr(j.at("refused"));
  CaptureReport& r = o.report;
  const Json& h = j.at("header");
  r.hasNumFrames = h.at("NumFrames").is_number();
  if (r.hasNumFrames) r.numFrames = h.at("NumFrames").get<int>();
  r.hasDataFrameRate = h.at("DataFrameRate").is_number();
  if (r.hasDataFrameRate) r.dataFrameRate = h.at("DataFrameRate").get<double>();
  r.eulerRotationOrder = textOr(h.at("EulerRotationOrder"));
  r.rotationUnits = textOr(h.at("RotationUnits"));
  const Json& uses = j.at("conversionUses");
  r.effectiveEulerRotationOrder = uses.at("EulerRotationOrder").get<std::string>();
  r.effectiveRotationUnits = uses.at("RotationUnits").get<std::string>();
  r.calibrationUnits = textOr(h.at("CalibrationUnits"));
  r.hasScaleFactor = h.at("ScaleFactor").is_number();
  if (r.hasScaleFactor) r.scaleFactor = h.at("ScaleFactor").get<double>();
  r.frameBase = j.at("frameBase").get<int>();
  r.takes = j.at("takes").get<int>();
  for (const Json& s : j.at("segments")) {
    r.segments.push_back({s.at("name").get<std::string>(), s.at("file").get<std::string>(),
                          s.at("rows").get<long long>(), s.at("firstFrame").get<int>(),
                          s.at("lastFrame").get<int>()});
    for (const Json& t : s.at("takes")) {
      r.segments.back().takes.push_back({t.at("take").get<int>(), t.at("rows").get<long long>(),
                                         t.at("firstFrame").get<int>(),
                                         t.at("lastFrame").get<int>(), t.at("frames").get<int>(),
                                         t.at("file").get<std::string>()});
    }
  }
  for (const Json& f : j.at("findings")) {
    r.findings.push_back(
        {f.at("code").get<std::string>(),
         f.at("level").get<std::string>() == "warning" ? FindingLevel::WARNING : FindingLevel::NOTE,
         f.at("message").get<std::string>(), f.at("line").get<int>(),
         f.at("count").get<long long>(), f.value("answered", false)});
  }
  r.outputBytes = j.value("outputBytes", 0LL);
  if (const auto v = j.find("verify"); v != j.end()) verifyFromJson(*v, &o);
  if (const auto a = j.find("account"); a != j.end()) accountFromJson(*a, &o.account);
  if (const auto c = j.find("conversion"); c != j.end()) {
    o.directory = c->at("directory").get<std::string>();
    o.refused = textOr(c->at("refused"));
    o.ran = c->at("ran").get<bool>();
    if (o.ran) o.result = c->at("result").get<int>();
    if (o.ran) o.reason = textOr(c->at("reason"));
    o.created = withoutPrefix(c->at("created"), o.directory);
    o.replaced = withoutPrefix(c->at("replaced"), o.directory);
    o.notWritten = withoutPrefix(c->at("notWritten"), o.directory);
    o.changed = c->value("changed", false);
    if (const auto v = c->find("verify"); v != c->end()) verifyFromJson(*v, &o);
  }
  return o;
}

Json hostReportDocument(const char* mode, const Json& captures, const std::string& error,
                        int exitStatus) {
  return {{"program", "pellmora-host"},
          {"version", commandVersion()},
          {"mode", mode == nullptr ? Json(nullptr) : Json(mode)},
          {"error", optionalText(error)},
          {"captures", captures},
          {"exitStatus", exitStatus}};
}

std::string jsonDocumentText(const Json& document) {
  // Paths and segment names are bytes; any that are not UTF-8 show as U+FFFD.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace pellmora

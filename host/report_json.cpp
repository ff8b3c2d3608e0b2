#include "host/report_json.h"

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

// The proof's figures: null when it was not run.
Json verifyJsonOf(const CaptureOutcome& o) {
  return o.verified ? verifyJson(o.verify) : Json(nullptr);
}

void readVerify(const Json& j, CaptureOutcome* o) {
  if (j.is_null()) return;
  o->verified = true;
  o->verify = verifyFromJson(j);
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
  c["verify"] = verifyJsonOf(o);
  return c;
}

}  // namespace

Json outcomeJson(const CaptureOutcome& o) {
  Json j;
  j["path"] = o.path;
  j["read"] = o.read;
  if (!o.read) j["error"] = o.error;
  if (o.read) addCaptureReportJson(o.report, &j);
  if (o.read) j["account"] = accountJson(o.account);
  if (o.read && o.converting) j["conversion"] = conversionJson(o);
  if (o.read && !o.converting && o.verified) j["verify"] = verifyJsonOf(o);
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
  captureReportFromJson(j, &o.report);
  if (const auto v = j.find("verify"); v != j.end()) readVerify(*v, &o);
  if (const auto a = j.find("account"); a != j.end()) o.account = accountFromJson(*a);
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
    if (const auto v = c->find("verify"); v != c->end()) readVerify(*v, &o);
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

}  // namespace pellmora

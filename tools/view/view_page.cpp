/*
 * Builds the viewer page by walking a template once, copying the text between markers and putting
 * an encoded piece of the scene in place of each marker. The title is escaped as HTML, the
 * metadata becomes one JSON object escaped for a script element, and the float arrays become
 * base64 of little-endian words. The encoders append to the caller's string, so the page grows in
 * a single buffer that viewPageHtml clears first. Scene text is cleaned to valid UTF-8 before it
 * enters the JSON.
 */
#include "tools/view/view_page.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pellmora/motion/motion_format.h"
#include "pellmora/text/utf8.h"
#include "report/report_json.h"

namespace pellmora {
namespace {

constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendHex4(unsigned value, std::string* out) {
  static constexpr char HEX_DIGITS[] = "0123456789abcdef";
  *out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) *out += HEX_DIGITS[(value >> shift) & 0xF];
}

// `text` with every byte that does not start or continue a valid UTF-8
// sequence replaced by U+FFFD.
std::string sanitizedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t code = 0;
    const std::size_t length = text::decodeUtf8(text.substr(i), &code);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Skipping a single byte lets the next one be tried as a fresh start. In F0 90 80 'z' the
      // three stray bytes each become U+FFFD and the 'z' survives.
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

// Whether text[i..] starts with `bytes`.
bool startsAt(std::string_view text, std::size_t i, std::string_view bytes) {
  // substr shortens at the end of the text, so a sequence cut off there compares unequal. It
  // throws if `i` lies beyond the end, so callers keep `i` within the text.
  return text.substr(i, bytes.size()) == bytes;
}

// The text of `json` made safe inside a <script> element: '<', '>', '&' and
// DEL, which JSON text holds only inside strings, and U+2028, U+2029 and
// U+FFFD become \u escapes.
void appendScriptJson(const nlohmann::ordered_json& json, std::string* out) {
  // Compact output with non-ASCII left as raw UTF-8, which the byte comparisons below rely on. The
  // replace handler keeps dump from throwing on invalid UTF-8.
  const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out->reserve(out->size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '<' || c == '>' || c == '&' || c == 0x7F) {
      appendHex4(c, out);
    } else if (startsAt(text, i, "\xE2\x80\xA8") || startsAt(text, i, "\xE2\x80\xA9")) {
      // The two separators differ only in their third byte, A8 or A9.
      appendHex4(text[i + 2] == '\xA8' ? 0x2028 : 0x2029, out);
      // Together with the loop's own step this passes the three bytes of the sequence.
      i += 2;
    } else if (startsAt(text, i, "\xEF\xBF\xBD")) {
      appendHex4(0xFFFD, out);
      i += 2;
    } else {
      *out += static_cast<char>(c);
    }
  }
}

nlohmann::ordered_json stringList(const std::vector<std::string>& items) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const std::string& item : items) list.push_back(sanitizedUtf8(item));
  return list;
}

// `json` with each text in it as sanitizedUtf8 gives it.
nlohmann::ordered_json sanitizedTexts(nlohmann::ordered_json json) {
  if (json.is_string()) return sanitizedUtf8(json.get<std::string>());
  if (!json.is_structured()) return json;
  // Iterating an object yields its values, so keys stay as they are. The recursion ends at strings
  // and at plain values such as numbers.
  for (auto& item : json) item = sanitizedTexts(std::move(item));
  return json;
}

// The ordered JSON type keeps members in the order they are assigned, so moving an assignment
// changes the page's text.
std::string metaJson(const ViewScene* scene) {
  nlohmann::ordered_json meta;
  meta["title"] = sanitizedUtf8(scene->title);
  meta["names"] = stringList(scene->names);
  meta["parents"] = scene->parents;
  meta["frames"] = scene->frameCount;
  meta["firstFrame"] = scene->firstFrame;
  // A whole rate is written as an integer ("30", not "30.0"); any other as
  // text that reads back as the same double.
  const double rate = scene->frameRate;
  // The bound keeps the cast within long long: 1e300 is whole too but takes the other branch. NaN
  // fails the first comparison and infinity the second.
  if (rate == std::trunc(rate) && std::fabs(rate) < 1e15) {
    meta["rate"] = static_cast<long long>(rate);
  } else {
    meta["rate"] = rate;
  }
  meta["keyRate"] = static_cast<int>(KEY_RATE);
  meta["up"] = scene->upAxis;
  meta["units"] = sanitizedUtf8(scene->units);
  meta["hasMotion"] = !scene->motion.empty();
  meta["missing"] = stringList(scene->missing);
  meta["warnings"] = stringList(scene->warnings);
  meta["checkWarnings"] = stringList(scene->checkWarnings);
  meta["notes"] = stringList(scene->notes);
  meta["composition"] = scene->composition;
  meta["proof"] = scene->proof.ran
                      ? sanitizedTexts(verifyPageJson(scene->proof, scene->proof.faultText))
                      : nlohmann::ordered_json(nullptr);
  // The end segments' bone ends, frame after frame, as base64 floats.
  std::vector<int> endSegments;
  for (std::size_t s = 0; s < scene->endSegment.size(); ++s) {
    if (scene->endSegment[s]) endSegments.push_back(static_cast<int>(s));
  }
  const std::size_t count = scene->names.size();
  // Number of floats a full array holds: three per segment per frame. Widening before multiplying
  // keeps long captures from overflowing int.
  const std::size_t poses = static_cast<std::size_t>(scene->frameCount) * count * 3;
  // Picks the flagged segments' points out of an array laid out by frame, then segment, then axis.
  // With 3 segments, frame 1 of segment 2 starts at (1 * 3 + 2) * 3 = 15. The array must hold
  // `poses` floats, which both calls below check first.
  const auto endsOf = [&](const std::vector<float>& all) {
    std::vector<float> ends;
    ends.reserve(static_cast<std::size_t>(scene->frameCount) * endSegments.size() * 3);
    for (int f = 0; f < scene->frameCount; ++f) {
      for (const int s : endSegments) {
        const std::size_t at =
            (static_cast<std::size_t>(f) * count + static_cast<std::size_t>(s)) * 3;
        ends.insert(ends.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                    all.begin() + static_cast<std::ptrdiff_t>(at + 3));
      }
    }
    std::string text;
    appendFloatsBase64(ends, &text);
    return text;
  };
  // Without a complete set of ends the list is emptied before it is written, so the indices and
  // both base64 texts agree on having nothing. endsOf holds the list by reference and sees the
  // same state.
  if (scene->ends.size() != poses) endSegments.clear();
  meta["endSegments"] = endSegments;
  meta["ends"] = endSegments.empty() ? std::string() : endsOf(scene->ends);
  meta["take"] = scene->take;
  meta["takeCount"] = scene->takeCount;
  meta["findings"] = stringList(scene->findings);
  meta["motionEnds"] =
      !endSegments.empty() && scene->motionEnds.size() == poses ? endsOf(scene->motionEnds) : "";
  std::string json;
  appendScriptJson(meta, &json);
  return json;
}

}  // namespace

void appendBase64(const unsigned char* bytes, std::size_t size, std::string* out) {
  // Each started group of three bytes takes four digits: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out->reserve(out->size() + (size + 2) / 3 * 4);
  std::size_t i = 0;
  // `i` advances only while three bytes remain, so the unsigned difference cannot wrap.
  for (; size - i >= 3; i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                            std::uint32_t{bytes[i + 2]};
    *out += BASE64_DIGITS[(v >> 18) & 63];
    *out += BASE64_DIGITS[(v >> 12) & 63];
    *out += BASE64_DIGITS[(v >> 6) & 63];
    *out += BASE64_DIGITS[v & 63];
  }
  // Eight bits fill one digit and part of a second, padded with zero bits: 'f' (0x66) gives 25 and
  // 32, "Zg==".
  if (size - i == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    *out += BASE64_DIGITS[(v >> 18) & 63];
    *out += BASE64_DIGITS[(v >> 12) & 63];
    *out += "==";
  } else if (size - i == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    *out += BASE64_DIGITS[(v >> 18) & 63];
    *out += BASE64_DIGITS[(v >> 12) & 63];
    *out += BASE64_DIGITS[(v >> 6) & 63];
    *out += '=';
  }
}

void appendFloatsBase64(const std::vector<float>& values, std::string* out) {
  std::vector<unsigned char> bytes(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto word = std::bit_cast<std::uint32_t>(values[i]);
    // Shifting takes the low byte first whatever the byte order of the machine.
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(word >> (8 * b));
  }
  appendBase64(bytes.data(), bytes.size(), out);
}

void appendJsonString(std::string_view text, std::string* out) {
  appendScriptJson(nlohmann::ordered_json(sanitizedUtf8(text)), out);
}

void appendHtmlText(std::string_view text, std::string* out) {
  // One pass over the input, so the '&' of an entity just written is not escaped again.
  for (const char c : text) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
      case '\'': *out += "&#39;"; break;
      default: *out += c;
    }
  }
}

int viewPageHtml(const ViewScene* scene, std::string_view pageTemplate, std::string* html,
                 std::string* error) {
  // The template must hold the markers in this order, because each search starts behind the
  // previous marker.
  static constexpr const char* MARKERS[] = {"@TITLE@",  "@META@",     "@CAPTURE@",
                                            "@MOTION@", "@DISTANCE@", "@DISTANCE_JOINT@"};
  html->clear();
  error->clear();
  std::size_t from = 0;
  for (const char* marker : MARKERS) {
    // The search runs over the template and not the output, so a scene title that contains
    // "@META@" stays plain text.
    const std::size_t at = pageTemplate.find(marker, from);
    if (at == std::string_view::npos) {
      *error = std::string("the page template lacks its marker ") + marker;
      // Drops the part already built, so a failed call leaves no half page behind.
      html->clear();
      return 0;
    }
    html->append(pageTemplate.substr(from, at - from));
    const std::string_view name(marker);
    if (name == "@TITLE@") {
      appendHtmlText(scene->title, html);
    } else if (name == "@META@") {
      *html += metaJson(scene);
    } else if (name == "@CAPTURE@") {
      appendFloatsBase64(scene->capture, html);
    } else if (name == "@MOTION@") {
      appendFloatsBase64(scene->motion, html);
    } else if (name == "@DISTANCE@") {
      appendFloatsBase64(scene->distance, html);
    } else {
      // Reached by @DISTANCE_JOINT@ alone; a marker added to the list needs its own branch or it
      // would receive these floats.
      appendFloatsBase64(scene->distanceJoint, html);
    }
    from = at + std::strlen(marker);
  }
  html->append(pageTemplate.substr(from));
  return 1;
}

}  // namespace pellmora

#include "tools/view/view_page.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pellmora/text/shortest_format.h"
#include "pellmora/text/utf8.h"

namespace pellmora {

using text::decodeUtf8;

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendNumber(double value, std::string* out) {
  std::array<char, text::SHORTEST_TEXT_SIZE> buffer{};
  char* end = text::formatShortest(buffer.data(), buffer.data() + buffer.size(), value);
  if (end != nullptr) out->append(buffer.data(), end);
}

void appendHex4(unsigned value, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) *out += kHex[(value >> shift) & 0xF];
}

void appendStringList(const std::vector<std::string>& items, std::string* out) {
  *out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) *out += ',';
    appendJsonString(items[i], out);
  }
  *out += ']';
}

std::string metaJson(const ViewScene* scene) {
  std::string json = "{\"title\":";
  appendJsonString(scene->title, &json);
  json += ",\"names\":";
  appendStringList(scene->names, &json);
  json += ",\"parents\":[";
  for (std::size_t i = 0; i < scene->parents.size(); ++i) {
    if (i > 0) json += ',';
    json += std::to_string(scene->parents[i]);
  }
  json += "],\"frames\":" + std::to_string(scene->frameCount);
  json += ",\"firstFrame\":" + std::to_string(scene->firstFrame);
  json += ",\"rate\":";
  appendNumber(scene->frameRate, &json);
  json += ",\"keyRate\":25,\"up\":" + std::to_string(scene->upAxis);
  json += ",\"units\":";
  appendJsonString(scene->units, &json);
  json += ",\"hasMotion\":";
  json += scene->motion.empty() ? "false" : "true";
  json += ",\"missing\":";
  appendStringList(scene->missing, &json);
  json += ",\"warnings\":";
  appendStringList(scene->warnings, &json);
  json += '}';
  return json;
}

}  // namespace

void appendBase64(const unsigned char* bytes, std::size_t size, std::string* out) {
  out->reserve(out->size() + (size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; size - i >= 3; i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                            std::uint32_t{bytes[i + 2]};
    *out += kBase64[(v >> 18) & 63];
    *out += kBase64[(v >> 12) & 63];
    *out += kBase64[(v >> 6) & 63];
    *out += kBase64[v & 63];
  }
  if (size - i == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    *out += kBase64[(v >> 18) & 63];
    *out += kBase64[(v >> 12) & 63];
    *out += "==";
  } else if (size - i == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    *out += kBase64[(v >> 18) & 63];
    *out += kBase64[(v >> 12) & 63];
    *out += kBase64[(v >> 6) & 63];
    *out += '=';
  }
}

void appendFloatsBase64(const std::vector<float>& values, std::string* out) {
  std::vector<unsigned char> bytes(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto word = std::bit_cast<std::uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(word >> (8 * b));
  }
  appendBase64(bytes.data(), bytes.size(), out);
}

void appendJsonString(std::string_view text, std::string* out) {
  *out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        *out += '\\';
        *out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
        appendHex4(c, out);
      } else {
        *out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    char32_t code = 0;
    const std::size_t length = decodeUtf8(text.substr(i), &code);
    if (length == 0) {
      appendHex4(0xFFFD, out);
      ++i;
    } else if (code == 0x2028 || code == 0x2029) {
      appendHex4(code, out);
      i += length;
    } else {
      out->append(text.substr(i, length));
      i += length;
    }
  }
  *out += '"';
}

void appendHtmlText(std::string_view text, std::string* out) {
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
  static constexpr const char* kMarkers[] = {"@TITLE@",  "@META@",     "@CAPTURE@",
                                             "@MOTION@", "@DISTANCE@", "@DISTANCE_JOINT@"};
  html->clear();
  error->clear();
  std::size_t from = 0;
  for (const char* marker : kMarkers) {
    const std::size_t at = pageTemplate.find(marker, from);
    if (at == std::string_view::npos) {
      *error = std::string("the page template lacks its marker ") + marker;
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
      appendFloatsBase64(scene->distanceJoint, html);
    }
    from = at + std::strlen(marker);
  }
  html->append(pageTemplate.substr(from));
  return 1;
}

}  // namespace pellmora

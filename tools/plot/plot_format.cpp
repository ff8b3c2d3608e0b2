#include "tools/plot/plot_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "pellmora/text/c_number.h"
#include "pellmora/text/shortest_format.h"
#include "pellmora/text/utf8.h"

namespace pellmora {

using text::decodeUtf8;

namespace {

// The widest fixed text we write: a double near its maximum has 309 integer digits.
constexpr int FIXED_BUFFER_SIZE = 400;
constexpr int MAX_DECIMALS = 15;

// Drops trailing zeros after a decimal point, and the point itself when nothing follows it.
std::size_t trimFraction(const char* text, std::size_t length) {
  if (std::memchr(text, '.', length) == nullptr) {
    return length;
  }
  while (length > 0 && text[length - 1] == '0') {
    --length;
  }
  if (length > 0 && text[length - 1] == '.') {
    --length;
  }
  return length;
}

void appendNumberText(std::string* out, const char* text, std::size_t length) {
  // "-0" after rounding (for example -0.001 at two decimals) reads as plain zero.
  if (length == 2 && text[0] == '-' && text[1] == '0') {
    out->push_back('0');
    return;
  }
  out->append(text, length);
}

}  // namespace

void appendFixed(std::string* out, double value, int decimals) {
  if (!std::isfinite(value)) {
    out->append(std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"));
    return;
  }
  decimals = std::clamp(decimals, 0, MAX_DECIMALS);
  char buffer[FIXED_BUFFER_SIZE];
  std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::size_t length = trimFraction(buffer, static_cast<std::size_t>(result.ptr - buffer));
  appendNumberText(out, buffer, length);
}

void appendShort(std::string* out, double value) {
  if (!std::isfinite(value)) {
    appendFixed(out, value, 0);
    return;
  }
  char buffer[64];
  char* end = text::formatCDouble(buffer, buffer + sizeof buffer, value);
  appendNumberText(out, buffer, end != nullptr ? static_cast<std::size_t>(end - buffer) : 0);
}

void appendRoundTrip(std::string* out, double value) {
  if (!std::isfinite(value)) {
    appendFixed(out, value, 0);
    return;
  }
  char buffer[text::SHORTEST_TEXT_SIZE];
  char* end = text::formatShortest(buffer, buffer + sizeof buffer, value);
  out->append(buffer, end != nullptr ? static_cast<std::size_t>(end - buffer) : 0);
}

void appendXmlEscaped(std::string* out, const char* text) {
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto c = static_cast<unsigned char>(rest.front());
    char32_t code = 0;
    std::size_t length = decodeUtf8(rest, &code);
    if (length == 0 || (c < 0x20 && c != '\t')) {
      // A file name may hold any bytes; XML text may not, so they show as '?'.
      out->push_back('?');
      length = 1;
    } else if (c == '&') {
      out->append("&amp;");
    } else if (c == '<') {
      out->append("&lt;");
    } else if (c == '>') {
      out->append("&gt;");
    } else if (c == '"') {
      out->append("&quot;");
    } else if (c == '\'') {
      out->append("&apos;");
    } else {
      out->append(rest.substr(0, length));
    }
    rest.remove_prefix(length);
  }
}

void chooseAxisTicks(double minValue, double maxValue, int targetCount, bool tight,
                     AxisTicks* ticks) {
  // The values come from float envelopes (degrees at most 57.3 times larger), so every span
  // here is a finite double.
  if (!std::isfinite(minValue) || !std::isfinite(maxValue) || minValue > maxValue) {
    minValue = 0.0;
    maxValue = 1.0;
  }
  if (!(maxValue - minValue > 0.0)) {
    // A flat curve still needs a visible band around it.
    double pad = std::max(std::fabs(minValue) * 0.5, 0.5);
    minValue -= pad;
    maxValue += pad;
  }
  targetCount = std::max(targetCount, 2);
  double raw = (maxValue - minValue) / targetCount;
  if (!(raw >= 1e-300) || !std::isfinite(raw)) {
    // Out of reach for float data; keeps the integer conversions below defined.
    minValue = 0.0;
    maxValue = 1.0;
    raw = 1.0 / targetCount;
  }
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double normal = raw / magnitude;
  // The nice step nearest the raw one, so the count stays close to the target.
  double nice = normal < 1.5 ? 1.0 : normal < 3.0 ? 2.0 : normal < 7.0 ? 5.0 : 10.0;
  double step = nice * magnitude;
  if (tight) {
    // A whisker of slack keeps ticks that land on an end despite rounding.
    double slack = step * 1e-9;
    ticks->lo = minValue;
    ticks->hi = maxValue;
    ticks->first = std::ceil((minValue - slack) / step) * step;
    ticks->count = static_cast<int>(std::floor((maxValue + slack - ticks->first) / step)) + 1;
  } else {
    ticks->lo = std::floor(minValue / step) * step;
    ticks->hi = std::ceil(maxValue / step) * step;
    // A curve along the frame is hard to see: an end the data touches moves out a step.
    if (minValue - ticks->lo < step * 0.1) {
      ticks->lo -= step;
    }
    if (ticks->hi - maxValue < step * 0.1) {
      ticks->hi += step;
    }
    ticks->first = ticks->lo;
    ticks->count = static_cast<int>(std::lround((ticks->hi - ticks->lo) / step)) + 1;
  }
  ticks->step = step;
  ticks->decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, MAX_DECIMALS);
}

}  // namespace pellmora

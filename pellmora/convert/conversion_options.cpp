#include "pellmora/convert/conversion_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "pellmora/text/decimal.h"

namespace pellmora {
namespace {

// A positive finite decimal number as the whole text ("2.5", "1e-3"), read
// without the locale.
bool positiveNumber(std::string_view text, double* value) {
  if (text.empty()) return false;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (!std::isfinite(v) || v <= 0.0) return false;
  *value = v;
  return true;
}

// A number in its shortest form ("30", "29.97"), without the locale.
std::string shortest(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One unit name's length in metres, or 0.
double unitNameMetres(std::string_view name) {
  struct Unit {
    const char* name;
    double metres;
  };
  static constexpr Unit UNITS[] = {
      {"mm", 0.001},
      {"millimetre", 0.001},
      {"millimetres", 0.001},
      {"millimeter", 0.001},
      {"millimeters", 0.001},
      {"cm", 0.01},
      {"centimetre", 0.01},
      {"centimetres", 0.01},
      {"centimeter", 0.01},
      {"centimeters", 0.01},
      {"dm", 0.1},
      {"m", 1.0},
      {"metre", 1.0},
      {"metres", 1.0},
      {"meter", 1.0},
      {"meters", 1.0},
      {"km", 1000.0},
      {"in", 0.0254},
      {"inch", 0.0254},
      {"inches", 0.0254},
      {"ft", 0.3048},
      {"foot", 0.3048},
      {"feet", 0.3048},
      {"yd", 0.9144},
  };
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const Unit& unit : UNITS) {
    if (lower == unit.name) return unit.metres;
  }
  return 0.0;
}

// A whole decimal number from 0 to `high`, digits only.
bool wholeNumber(const char* text, int high, int* value) {
  int number = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + (*p - '0');
    if (number > high) return false;
  }
  *value = number;
  return true;
}

}  // namespace

bool conversionOptionsFromText(const char* take, const char* fillGaps, ConversionOptions* options) {
  ConversionOptions read = *options;
  if (take && *take && !wholeNumber(take, MAX_TAKE, &read.take)) return false;
  if (fillGaps && *fillGaps) {
    int fill = 0;
    if (!wholeNumber(fillGaps, 1, &fill) || fillGaps[1] != '\0') return false;
    read.fillGaps = fill == 1;
  }
  *options = read;
  return true;
}

bool conversionOptionsAreDefault(const ConversionOptions* o) {
  return o->keyRateMode == KEY_RATE_DEFAULT && !o->unwrap && o->unitsMode == UNITS_CAPTURE &&
         !o->withBase && o->resampleRate == 0.0 && o->up == UP_CAPTURE && !o->reduce;
}

int parseKeyRateOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal) {
  double rate = 0.0;
  if (text == "capture") {
    options->keyRateMode = KEY_RATE_CAPTURE;
  } else if (positiveNumber(text, &rate) && rate >= MIN_KEY_RATE && rate <= MAX_KEY_RATE) {
    // 25 is the default conversion, bytes and all.
    options->keyRateMode = rate == 25.0 ? KEY_RATE_DEFAULT : KEY_RATE_NUMBER;
    options->keyRate = rate;
  } else {
    *refusal = {KEY_RATE_OPTION,
                quoted(text) + " is neither \"capture\" nor a number from 0.001 to 100000"};
    return 0;
  }
  return 1;
}

int parseResampleOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal) {
  double rate = 0.0;
  if (!positiveNumber(text, &rate) || rate < MIN_KEY_RATE || rate > MAX_KEY_RATE) {
    *refusal = {RESAMPLE_OPTION, quoted(text) + " is not a number from 0.001 to 100000"};
    return 0;
  }
  options->resampleRate = rate;
  return 1;
}

int parseUnitsOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal) {
  double scale = 0.0;
  if (text == "capture") {
    options->unitsMode = UNITS_CAPTURE;
  } else if (text == "metres" || text == "meters") {
    options->unitsMode = UNITS_METRES;
  } else if (positiveNumber(text, &scale) && scale <= MAX_UNITS_SCALE) {
    options->unitsMode = UNITS_NUMBER;
    options->unitsScale = scale;
  } else {
    *refusal = {
        UNITS_OPTION,
        quoted(text) + " is neither \"capture\", \"metres\" nor a positive number up to 1000"};
    return 0;
  }
  return 1;
}

int parseReduceOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal) {
  double mm = REDUCE_DEFAULT_MM;
  double degrees = REDUCE_DEFAULT_DEGREES;
  const auto refuse = [&] {
    *refusal = {REDUCE_OPTION,
                quoted(text) + " is neither \"default\" nor a tolerance such as 0.5mm,0.05deg (" +
                    "millimetres from 0.001 to 1000, degrees from 0.0001 to 10)"};
    return 0;
  };
  if (text != "default") {
    bool sawMm = false;
    bool sawDegrees = false;
    std::string_view rest = text;
    for (;;) {
      const std::size_t comma = rest.find(',');
      std::string_view part = rest.substr(0, comma);
      double* into = &mm;
      bool* saw = &sawMm;
      double low = REDUCE_MIN_MM;
      double high = REDUCE_MAX_MM;
      if (part.size() > 3 && part.substr(part.size() - 3) == "deg") {
        part.remove_suffix(3);
        into = &degrees;
        saw = &sawDegrees;
        low = REDUCE_MIN_DEGREES;
        high = REDUCE_MAX_DEGREES;
      } else if (part.size() > 2 && part.substr(part.size() - 2) == "mm") {
        part.remove_suffix(2);
      }
      double value = 0.0;
      if (*saw || !positiveNumber(part, &value) || value < low || value > high) return refuse();
      *saw = true;
      *into = value;
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  options->reduce = true;
  options->reduceMillimetres = mm;
  options->reduceDegrees = degrees;
  return 1;
}

std::string reduceToleranceText(const ConversionOptions* options) {
  return shortest(options->reduceMillimetres) + "mm," + shortest(options->reduceDegrees) + "deg";
}

int parseUpOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal) {
  if (text == "capture") {
    options->up = UP_CAPTURE;
  } else if (text == "y" || text == "Y") {
    options->up = UP_Y;
  } else {
    *refusal = {UP_OPTION, quoted(text) + " is neither \"capture\" nor \"y\""};
    return 0;
  }
  return 1;
}

int parseRowsOption(std::string_view text, ConversionOptions* options, OptionRefusal* refusal) {
  if (text == "relative") {
    options->rows = POSE_ROWS_RELATIVE;
  } else if (text == "whole") {
    options->rows = POSE_ROWS_WHOLE;
  } else {
    *refusal = {ROWS_OPTION, quoted(text) + " is neither \"relative\" nor \"whole\""};
    return 0;
  }
  return 1;
}

std::string rowsOptionText(const ConversionOptions* options) {
  return options->rows == POSE_ROWS_WHOLE ? std::string(ROWS_OPTION) + "=whole" : std::string();
}

namespace {

// The sentence of a refusal: the option's name, then why.
int said(int parsed, const OptionRefusal& refusal, std::string* error) {
  if (!parsed) *error = std::string(refusal.option) + " " + refusal.reason;
  return parsed;
}

}  // namespace

int parseKeyRateOption(std::string_view text, ConversionOptions* options, std::string* error) {
  OptionRefusal refusal;
  return said(parseKeyRateOption(text, options, &refusal), refusal, error);
}

int parseResampleOption(std::string_view text, ConversionOptions* options, std::string* error) {
  OptionRefusal refusal;
  return said(parseResampleOption(text, options, &refusal), refusal, error);
}

int parseUnitsOption(std::string_view text, ConversionOptions* options, std::string* error) {
  OptionRefusal refusal;
  return said(parseUnitsOption(text, options, &refusal), refusal, error);
}

int parseReduceOption(std::string_view text, ConversionOptions* options, std::string* error) {
  OptionRefusal refusal;
  return said(parseReduceOption(text, options, &refusal), refusal, error);
}

int parseUpOption(std::string_view text, ConversionOptions* options, std::string* error) {
  OptionRefusal refusal;
  return said(parseUpOption(text, options, &refusal), refusal, error);
}

int parseRowsOption(std::string_view text, ConversionOptions* options, std::string* error) {
  OptionRefusal refusal;
  return said(parseRowsOption(text, options, &refusal), refusal, error);
}

int parseSwitchOption(std::string_view text, const char* name, bool* value, std::string* error) {
  for (const char* yes : {"1", "yes", "true", "on"}) {
    if (text == yes) {
      *value = true;
      return 1;
    }
  }
  for (const char* no : {"0", "no", "false", "off"}) {
    if (text == no) {
      *value = false;
      return 1;
    }
  }
  *error =
      std::string(name) + " " + quoted(text) + " is not one of 1, yes, true, on, 0, no, false, off";
  return 0;
}

int conversionOptionsFromVariables(VariableLookup variable, ConversionOptions* result,
                                   std::string* error) {
  ConversionOptions read = *result;
  ConversionOptions* options = &read;
  std::string why;
  const auto value = [variable](const char* name) {
    const char* text = variable(name);
    return std::string_view(text ? text : "");
  };
  const auto failed = [&](const char* name) {
    *error = std::string(name) + ": " + why;
    return 0;
  };
  if (const std::string_view v = value(KEY_RATE_VARIABLE); !v.empty()) {
    if (!parseKeyRateOption(v, options, &why)) return failed(KEY_RATE_VARIABLE);
  }
  if (const std::string_view v = value(UNWRAP_VARIABLE); !v.empty()) {
    if (!parseSwitchOption(v, "unwrap", &options->unwrap, &why)) return failed(UNWRAP_VARIABLE);
  }
  if (const std::string_view v = value(UNITS_VARIABLE); !v.empty()) {
    if (!parseUnitsOption(v, options, &why)) return failed(UNITS_VARIABLE);
  }
  if (const std::string_view v = value(WITH_BASE_VARIABLE); !v.empty()) {
    if (!parseSwitchOption(v, "with-base", &options->withBase, &why))
      return failed(WITH_BASE_VARIABLE);
  }
  if (const std::string_view v = value(TAKE_VARIABLE);
      !conversionOptionsFromText(v.data(), nullptr, options)) {
    why = "\"" + std::string(v) + "\" is not a take number from 0 to " + std::to_string(MAX_TAKE);
    return failed(TAKE_VARIABLE);
  }
  if (const std::string_view v = value(FILL_GAPS_VARIABLE);
      !conversionOptionsFromText(nullptr, v.data(), options)) {
    why = "\"" + std::string(v) + "\" is not 0 or 1";
    return failed(FILL_GAPS_VARIABLE);
  }
  if (const std::string_view v = value(RESAMPLE_VARIABLE); !v.empty()) {
    if (!parseResampleOption(v, options, &why)) return failed(RESAMPLE_VARIABLE);
  }
  if (const std::string_view v = value(REDUCE_VARIABLE); !v.empty()) {
    if (!parseReduceOption(v, options, &why)) return failed(REDUCE_VARIABLE);
  }
  if (const std::string_view v = value(UP_VARIABLE); !v.empty()) {
    if (!parseUpOption(v, options, &why)) return failed(UP_VARIABLE);
  }
  if (const std::string_view v = value(ROWS_VARIABLE); !v.empty()) {
    if (!parseRowsOption(v, options, &why)) return failed(ROWS_VARIABLE);
  }
  *result = read;
  return 1;
}

int lengthUnitMetres(std::string_view units, double* metres) {
  units = trimmed(units);
  // A number or a fraction before the unit's name: "10 mm", "1/10.000 m", "1/10m".
  std::size_t name = 0;
  while (name < units.size() && !((units[name] >= 'a' && units[name] <= 'z') ||
                                  (units[name] >= 'A' && units[name] <= 'Z')))
    ++name;
  const std::string_view prefix = trimmed(units.substr(0, name));
  double factor = 1.0;
  if (const std::size_t slash = prefix.find('/'); slash != std::string_view::npos) {
    double numerator = 0.0;
    double denominator = 0.0;
    if (!positiveNumber(trimmed(prefix.substr(0, slash)), &numerator) ||
        !positiveNumber(trimmed(prefix.substr(slash + 1)), &denominator))
      return 0;
    factor = numerator / denominator;
  } else if (!prefix.empty() && !positiveNumber(prefix, &factor)) {
    return 0;
  }
  const double unit = unitNameMetres(units.substr(name));
  if (unit <= 0.0) return 0;
  *metres = factor * unit;
  return 1;
}

namespace {

// CalibrationUnits as written: from its value to the end of its line or a
// comment, so that "1/10.000 m" is read whole ("mm" when absent). The value
// lies in the capture's text, whole or as the lines a scan from the file kept
// (each ended by a line feed), so its line is there to its end.
std::string calibrationUnitsText(const WorkArea* capture, const HtrScanEntry& entry) {
  if (!entry.present || entry.value.empty()) return "mm";
  const char* first = entry.value.data();
  const char* end = capture->text.data() + capture->text.size();
  const char* last = first;
  while (last < end && *last != '\n' && *last != '\r' && *last != '#') ++last;
  const std::string_view line =
      trimmed(std::string_view(first, static_cast<std::size_t>(last - first)));
  return std::string(line.empty() ? entry.value : line);
}

// GlobalAxisofGravity as an axis: 0 X, 1 Y, 2 Z (any letter case), UP_UNDECLARED
// when absent, UP_UNREAD for anything else.
int upAxisOf(const HtrScanEntry& entry) {
  if (!entry.present) return UP_UNDECLARED;
  const std::string_view word = trimmed(entry.value);
  if (word.size() != 1) return UP_UNREAD;
  const char c =
      word[0] >= 'a' && word[0] <= 'z' ? static_cast<char>(word[0] - 'a' + 'A') : word[0];
  return c >= 'X' && c <= 'Z' ? c - 'X' : UP_UNREAD;
}

}  // namespace

int settleConversion(const WorkArea* capture, const HtrScanNotes* notes, int sectionCount,
                     const ConversionOptions* options, SettledConversion* s, std::string* error) {
  *s = SettledConversion{};
  ConversionOptions others = *options;
  others.up = UP_CAPTURE;
  s->isDefault = conversionOptionsAreDefault(&others);
  double value = 0.0;
  if (notes->dataFrameRate.present && text::parseWholeReal(notes->dataFrameRate.value, &value) &&
      value > 0.0 && std::isfinite(value))
    s->declaredFrameRate = value;
  // A format that declares no units gives the ones its reader assumes.
  s->calibrationUnits = notes->skeleton && !notes->calibrationUnits.present
                            ? notes->skeleton->calibrationUnits
                            : calibrationUnitsText(capture, notes->calibrationUnits);
  if (notes->scaleFactor.present && text::parseWholeReal(notes->scaleFactor.value, &value) &&
      value > 0.0 && std::isfinite(value))
    s->scaleFactor = value;
  double unitMetres = 0.001;
  s->unitsKnown = lengthUnitMetres(s->calibrationUnits, &unitMetres) != 0;
  s->metresPerFileUnit = (s->unitsKnown ? unitMetres : 0.001) * s->scaleFactor;

  switch (options->keyRateMode) {
    case KEY_RATE_CAPTURE:
      s->keyRateAssumed = s->declaredFrameRate <= 0.0;
      s->keyRate = s->keyRateAssumed ? 25.0 : s->declaredFrameRate;
      break;
    case KEY_RATE_NUMBER: s->keyRate = options->keyRate; break;
    default: s->keyRate = 25.0; break;
  }
  if (options->resampleRate > 0.0) {
    if (options->keyRateMode == KEY_RATE_NUMBER) {
      *error = "resample takes the capture's own frame rate; it cannot be combined with key-rate " +
               shortest(options->keyRate);
      return 0;
    }
    s->keyRateAssumed = s->declaredFrameRate <= 0.0;
    s->keyRate = s->keyRateAssumed ? 25.0 : s->declaredFrameRate;
    s->resampleRate = options->resampleRate;
  }
  switch (options->unitsMode) {
    case UNITS_METRES:
      if (!s->unitsKnown) {
        *error = "units metres: CalibrationUnits " + quoted(s->calibrationUnits) +
                 " is no length unit known here (mm, cm, dm, m, km, in, ft, yd, or such as "
                 "\"1/10.000 m\")";
        return 0;
      }
      s->positionScale = s->metresPerFileUnit;
      break;
    case UNITS_NUMBER: s->positionScale = options->unitsScale; break;
    default: s->positionScale = 0.0001; break;
  }
  s->unwrap = options->unwrap;
  s->withBase = options->withBase;
  s->reduce = options->reduce;
  s->reduceMillimetres = options->reduceMillimetres;
  s->reduceDegrees = options->reduceDegrees;
  s->upDeclared = upAxisOf(notes->globalAxisOfGravity);
  if (options->up == UP_Y) {
    if (s->upDeclared == 0) {
      *error =
          "up y: the capture declares X up (GlobalAxisofGravity X); only a Z-up capture is turned";
      return 0;
    }
    if (s->upDeclared == UP_UNREAD) {
      *error = "up y: GlobalAxisofGravity " + quoted(trimmed(notes->globalAxisOfGravity.value)) +
               " is not X, Y or Z, so which way is up is not known";
      return 0;
    }
    s->turnUp = s->upDeclared == 2;
  }
  if (s->turnUp) s->isDefault = false;
  s->rows = options->rows == POSE_ROWS_WHOLE ? POSE_ROWS_WHOLE : POSE_ROWS_RELATIVE;
  if (!s->withBase && !s->turnUp && !s->reduce) return 1;

  // The option that needs the skeleton, as a refusal names it.
  const std::string asking = s->withBase ? "with-base" : s->turnUp ? "up y" : "reduce";
  HtrSkeleton skeleton;
  std::string why;
  if (htrReadCaptureSkeleton(capture, *notes, &skeleton, &why) != HTR_SKELETON_OK) {
    *error = asking + ": the capture's skeleton cannot be read: " + why;
    return 0;
  }
  const int sections = sectionCount < static_cast<int>(capture->segments.size())
                           ? sectionCount
                           : static_cast<int>(capture->segments.size());
  s->sectionSegment.assign(static_cast<std::size_t>(sections > 0 ? sections : 0), -1);
  std::vector<char> carried(skeleton.segments.size(), 0);
  for (int u = 0; u < sections; ++u) {
    const std::string_view name = capture->segments[static_cast<std::size_t>(u)].name;
    const int segment = htrSkeletonFind(&skeleton, name);
    if (s->withBase &&
        (segment < 0 || !skeleton.segments[static_cast<std::size_t>(segment)].hasBasePosition)) {
      *error = "with-base: segment " + std::string(name) + " has no base position";
      return 0;
    }
    if (segment < 0) {
      *error = asking + ": segment " + std::string(name) + " is not in the capture's hierarchy";
      return 0;
    }
    s->sectionSegment[static_cast<std::size_t>(u)] = segment;
    carried[static_cast<std::size_t>(segment)] = 1;
  }
  // The turn rides on the roots' motion: a root without a file would stay as it is.
  for (std::size_t k = 0; s->turnUp && k < skeleton.segments.size(); ++k) {
    if (skeleton.segments[k].parent < 0 && !carried[k]) {
      *error = "up y: root segment " + skeleton.segments[k].name +
               " has no section, so no motion file would carry the turn";
      return 0;
    }
  }
  skeletonRigFromHtr(&skeleton, capture->rotationOrder, capture->rotationUnits, 1.0, &s->rig);
  if (s->turnUp) {
    s->rig.turned = true;
    s->rig.turn = upTurn();
  }
  skeletonRigReadRows(capture, sections, &skeleton, s->rows, &s->rig);
  return 1;
}

RigidTransform upTurn() {
  RigidTransform turn{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) turn.r[r][c] = UP_Z_TO_Y[r][c];
  }
  return turn;
}

}  // namespace pellmora

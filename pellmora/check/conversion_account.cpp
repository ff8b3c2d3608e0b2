/*
 * Describes, quantity by quantity, what a conversion takes from a capture, and rewrites the
 * check's findings to say what the chosen options did. conversionAccountOfScan() first has
 * settleConversion() resolve the options against the scan, then words the settled values as
 * entries. answerNotesByOptions() looks up the "key rate" and "units" entries by name, so it needs
 * the account made with the same options. noteRefusedOptions() serves the case where metres were
 * asked of a capture whose unit is not known. The option texts are built without a prefix; the
 * caller's `spell` adds the host's way of writing them.
 */
#include "pellmora/check/conversion_account.h"

#include <charconv>
#include <memory>

#include "pellmora/check/capture_check.h"
#include "pellmora/check/internal/check_words.h"
#include "pellmora/convert/capture_scan.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/parallel/parallel.h"

namespace pellmora {
namespace {

// The shortest text that reads back as `value`, in fixed notation for the
// sizes a rate or scale has ("0.0001", not "1e-04"), never through the locale.
std::string number(double value) {
  char text[64];
  // Fixed notation is kept to a range whose digits fit the buffer; 1e300 would need 301 of them.
  // Zero, negative and extreme values take the general form, where 0 still reads "0".
  const bool fixed = value >= 1e-9 && value < 1e9;
  const auto [end, ec] =
      fixed ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
            : std::to_chars(text, text + sizeof text, value);
  const char* first = text;
  // The cast gives both ends the same pointer type for the string's range constructor. A failed
  // conversion yields an empty text.
  return ec == std::errc() ? std::string(first, static_cast<const char*>(end)) : std::string();
}

std::string entryText(const HtrScanEntry& entry) {
  return entry.present ? std::string(entry.value) : std::string();
}

// Empty for the default mode, which the account reads as "no option chose this".
std::string keyRateOption(const ConversionOptions* o) {
  if (o->keyRateMode == KEY_RATE_CAPTURE) return "key-rate=capture";
  if (o->keyRateMode == KEY_RATE_NUMBER) return "key-rate=" + number(o->keyRate);
  return "";
}

std::string unitsOption(const ConversionOptions* o) {
  if (o->unitsMode == UNITS_METRES) return "units=metres";
  if (o->unitsMode == UNITS_NUMBER) return "units=" + number(o->unitsScale);
  return "";
}

// The pointer leads into `entries` and holds while that vector is unchanged. Null when the
// quantity is not there, so callers test it before use.
const ConversionAccountEntry* entryOf(const std::vector<ConversionAccountEntry>& entries,
                                      const char* quantity) {
  for (const ConversionAccountEntry& e : entries) {
    if (e.quantity == quantity) return &e;
  }
  return nullptr;
}

}  // namespace

int conversionAccountOfScan(const WorkArea* area, const HtrScanNotes* notes, int sections,
                            const ConversionOptions* options,
                            std::vector<ConversionAccountEntry>* entries, std::string* error) {
  // Cleared before anything can fail, so a refused option leaves an empty account and not the
  // caller's old entries.
  entries->clear();
  SettledConversion s;
  if (!settleConversion(area, notes, sections, options, &s, error)) return 0;

  ConversionAccountEntry rate{"key rate", entryText(notes->dataFrameRate), "", "", ""};
  rate.option = keyRateOption(options);
  const bool htr = notes->format.empty();
  // Set when the settled conversion had to fall back on a rate, not whenever the header lacks one:
  // under the default option a capture without DataFrameRate gets no assumption here, as its rate
  // is not used.
  if (s.keyRateAssumed)
    rate.assumed = htr ? "25 (no usable DataFrameRate)" : "25 (no usable Frame Time)";
  rate.used = number(s.keyRate) + " keys per second" +
              (rate.option.empty() ? " (the motion file's rate)" : "");
  // Resampling replaces both the option and the wording set above. s.keyRate is then the rate
  // resampled from: 120 declared and resample=30 read "resampled from 120 frames per second to 30
  // keys per second".
  if (s.resampleRate > 0.0) {
    rate.option = "resample=" + number(s.resampleRate);
    rate.used = "resampled from " + number(s.keyRate) + " frames per second to " +
                number(s.resampleRate) + " keys per second";
  }
  entries->push_back(rate);

  ConversionAccountEntry units{"units", "", "", "", unitsOption(options)};
  if (notes->calibrationUnits.present) units.declared = s.calibrationUnits;
  // Joined to the unit by a comma when both are given, as in "cm, ScaleFactor 2"; alone it stands
  // without one.
  if (notes->scaleFactor.present)
    units.declared += (units.declared.empty() ? "" : ", ") + std::string("ScaleFactor ") +
                      entryText(notes->scaleFactor);
  if (!notes->calibrationUnits.present)
    units.assumed =
        htr ? "mm" : s.calibrationUnits + " (" + std::string(notes->format) + " declares none)";
  // Comes after the test for an absent unit so that a declared but unknown one, such as parsec, is
  // reported as read in mm.
  if (!s.unitsKnown) units.assumed = "mm (CalibrationUnits not known)";
  units.used = "positions x " + number(s.positionScale) +
               (options->unitsMode == UNITS_METRES ? " (metres)" : "");
  entries->push_back(units);

  ConversionAccountEntry up{"up axis", entryText(notes->globalAxisOfGravity), "", "", ""};
  // Tests the text, not `present`, so an entry with an empty value counts as undeclared too.
  if (up.declared.empty()) up.assumed = "Y";
  up.used = "the capture's axes, as they are";
  if (options->up == UP_Y) {
    up.option = "up=y";
    up.used = s.turnUp ? "Z up turned to Y up: each root's motion rotated by -90 degrees about X, "
                         "(x, y, z) to (x, z, -y)"
                       : "Y up already: the capture's axes, as they are";
  }
  entries->push_back(up);

  ConversionAccountEntry order{"rotation order", entryText(notes->eulerRotationOrder), "", "", ""};
  std::string effective = HTR_ROTATION_ORDERS[area->rotationOrder].name;
  // Formats other than HTR can have a rotation order for each joint, so the single order of the
  // work area is replaced by a list.
  if (!htr) {
    // Each joint's own, as its channels list them.
    effective.clear();
    // Bounded by both the section count and the vector, so neither can lead past the end of the
    // tracks.
    for (int u = 0; u < sections && u < static_cast<int>(area->segments.size()); ++u) {
      const std::string name = HTR_ROTATION_ORDERS[htrTrackRotationOrder(*area, u)].name;
      // Adds an order the first time it occurs: joints with ZXY, ZXY and XYZ give "ZXY/XYZ". The
      // slash keeps a match from spanning two names.
      if (effective.find(name) == std::string::npos)
        effective += (effective.empty() ? "" : "/") + name;
    }
    order.declared = (effective.empty() ? "none" : effective) + " (each joint's CHANNELS)";
    // With no joints the declared text says "none", and the order used falls back to the work
    // area's.
    if (effective.empty()) effective = HTR_ROTATION_ORDERS[area->rotationOrder].name;
  }
  // Reached with an empty text for HTR alone, since the branch above always fills `declared`.
  if (order.declared.empty()) {
    order.assumed = effective;
  } else if (htr && htrRotationOrderIndex(order.declared) < 0) {
    order.assumed = effective + " (the order given is not known)";
  }
  order.used = effective + " read, written as heading, pitch and bank";
  if (options->unwrap) {
    order.used += ", each key nearest the previous one";
    order.option = "unwrap";
  }
  entries->push_back(order);

  // Sections whose rows do not give every translation axis (a BVH joint's
  // position channels), which under rows=whole keep their base translation.
  long long partial = 0;
  // Every translation bit must be set; a track with just one or two of the axes counts as partial
  // as well.
  for (int u = 0; u < sections && u < static_cast<int>(area->segments.size()); ++u)
    if ((area->segments[static_cast<std::size_t>(u)].translationAxes & POSE_ROW_TRANSLATION) !=
        POSE_ROW_TRANSLATION)
      ++partial;
  const bool whole = options->rows == POSE_ROWS_WHOLE;
  if (whole) {
    entries->push_back(
        {"rows", "", "",
         std::string("each row its segment's whole local transform, the base pose not composed "
                     "with it") +
             (partial > 0 ? "; joints without position channels keep their OFFSET" : ""),
         rowsOptionText(options)});
  }
  // With whole rows, with-base has work to do only for the partial tracks counted above, so the
  // text gives their number or says that nothing is composed.
  if (options->withBase) {
    std::string used = "composed into each segment's motion";
    if (whole)
      used = partial > 0 ? "only the OFFSET of the " + std::to_string(partial) +
                               (partial == 1 ? " joint" : " joints") +
                               " without position channels (the rows give the rest)"
                         : "nothing composed: the rows hold it (a no-op under rows=whole)";
    entries->push_back({"base pose", htr ? "[BasePosition]" : "OFFSET", "", used, "with-base"});
  }
  if (options->reduce) {
    entries->push_back({"keys", "", "",
                        "reduced within " + number(options->reduceMillimetres) + " mm and " +
                            number(options->reduceDegrees) +
                            " degrees of the capture at every joint and frame",
                        "reduce=" + reduceToleranceText(options)});
  }
  return 1;
}

void answerNotesByOptions(const ConversionOptions* options,
                          const std::vector<ConversionAccountEntry>& entries, OptionSpelling spell,
                          CaptureReport* report) {
  const ConversionAccountEntry* rate = entryOf(entries, "key rate");
  const ConversionAccountEntry* units = entryOf(entries, "units");
  // Gathered in a pass of its own, because "rows-hold-pose" may come after the "base-position"
  // note that depends on it.
  bool rowsHoldPose = false;
  for (const CaptureFinding& f : report->findings)
    rowsHoldPose = rowsHoldPose || f.code == "rows-hold-pose";
  for (CaptureFinding& f : report->findings) {
    // Must come before the level test below, which would pass over it as a warning. A count of 12
    // becomes "12 rows holding the missing-data marker filled from the nearest good frames".
    if (f.code == "missing-data" && options->fillGaps) {
      // What the option fixed is no longer a warning: --strict has nothing to refuse.
      f.level = FindingLevel::NOTE;
      f.answered = true;
      f.message = spell("fill-gaps") + ": " + std::to_string(f.count) +
                  (f.count == 1 ? " row" : " rows") +
                  " holding the missing-data marker filled from the nearest good frames";
      continue;
    }
    if (f.level != FindingLevel::NOTE) continue;
    // Assumed answered; the branches where no option applies, or where the note still stands, take
    // it back.
    f.answered = true;
    if (f.code == "key-rate" &&
        (options->keyRateMode != KEY_RATE_DEFAULT || options->resampleRate > 0.0) && rate) {
      f.message = spell(rate->option) + ": " + rate->used;
    } else if (f.code == "units" && options->unitsMode != UNITS_CAPTURE && units) {
      // The whole-rows cases for "base-position" stand before the with-base case below, so with
      // both options set the message is about the rows and mentions with-base at its end.
      f.message = spell(units->option) + ": " + units->used;
    } else if (f.code == "base-position" && options->rows == POSE_ROWS_WHOLE && !rowsHoldPose) {
      // Rows that do not repeat the base may be changes from it: the note still stands.
      f.answered = false;
      f.message = spell(rowsOptionText(options)) +
                  ": the rows are read as each segment's whole pose, but their first frame does "
                  "not repeat the base pose (no rows-hold-pose): if they are changes from it, the "
                  "skeleton stands without its offsets";
    } else if (f.code == "base-position" && options->rows == POSE_ROWS_WHOLE) {
      f.message = spell(rowsOptionText(options)) +
                  ": the rows are read as each segment's whole pose, so the motion files hold "
                  "it; the item needs no base pose in the host" +
                  (options->withBase
                       ? ", and " + spell("with-base") + " adds only what the rows do not give"
                       : std::string());
    } else if (f.code == "rows-hold-pose" && options->rows == POSE_ROWS_WHOLE) {
      f.message = spell(rowsOptionText(options)) +
                  ": each row is read as its segment's whole local transform, the base pose not "
                  "composed again";
    } else if (f.code == "base-position" && options->withBase) {
      f.message = spell("with-base") + ": each segment's base pose is composed into its motion";
    } else if (f.code == "angle-flips" && options->unwrap) {
      f.message = spell("unwrap") +
                  ": each key's heading, pitch and bank are the solution nearest the previous "
                  "key's, so no channel jumps by more than half a turn";
    } else {
      // No option touches this note: its message stays as the check wrote it.
      f.answered = false;
    }
  }
}

void noteRefusedOptions(const ConversionOptions* options, OptionSpelling spell,
                        CaptureReport* report) {
  double metres = 0.0;
  // A capture without units is not refused, since it is taken as mm. A nonzero result from
  // lengthUnitMetres() means the unit is known and metres can be worked out, so the note needs no
  // change.
  if (options->unitsMode != UNITS_METRES || report->calibrationUnits.empty() ||
      lengthUnitMetres(report->calibrationUnits, &metres) != 0)
    return;
  for (CaptureFinding& f : report->findings) {
    if (f.code != "units" || f.level != FindingLevel::NOTE) continue;
    f.answered = false;
    // Appends to the check's own text, so calling this twice on one report would add the clause
    // twice.
    f.message += ", and " + spell(unitsOption(options)) + ", which would use them, is refused";
  }
}

}  // namespace pellmora

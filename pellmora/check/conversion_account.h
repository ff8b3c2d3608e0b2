#pragma once

// What a conversion took from a capture and what it did instead: for the key
// rate, the units, the up axis and the rotation order, what the capture
// declared, what was assumed where it declared nothing usable, what the
// conversion used and which option chose it. And the capture check's notes
// that an option answers, replaced by a line saying what was done.

#include <string>
#include <vector>

#include "pellmora/check/capture_check.h"
#include "pellmora/convert/conversion_options.h"

namespace pellmora {

struct HtrScanNotes;

// One quantity of the account. Empty texts are "none".
struct ConversionAccountEntry {
  std::string quantity;  // "key rate", "units", "up axis", "rotation order"
  std::string declared;  // as the capture's header gives it; empty when it gives none
  std::string assumed;   // what was taken instead of a missing or unusable value
  std::string used;      // what the conversion does
  std::string option;    // the option that chose `used`, e.g. "key-rate=capture"
};

// Fills `entries` with the account of converting with `options` the capture
// that htrScanNoted scanned into `area` and `notes` (`sections`, what it
// returned), as conversionAccountOfFile (run/file_check.h) does from the same text. Returns 1, or
// 0 with `error` set when an option does not fit the capture.
int conversionAccountOfScan(const WorkArea* area, const HtrScanNotes* notes, int sections,
                            const ConversionOptions* options,
                            std::vector<ConversionAccountEntry>* entries, std::string* error);

// Replaces, in `report`, each finding that an option of `options` answers by a
// line saying what was done, the option written by `spell`: "key-rate" with
// key-rate, "units" with units, "base-position" with with-base, "angle-flips"
// with unwrap; the "missing-data" warning with fill-gaps, as a note (how many rows were
// filled). Each is marked answered. `entries` is the account of the same conversion (for the rate
// and scale used).
void answerNotesByOptions(const ConversionOptions* options,
                          const std::vector<ConversionAccountEntry>& entries, OptionSpelling spell,
                          CaptureReport* report);

// When `options` ask units metres of a capture whose CalibrationUnits are no length unit
// known here, says in the "units" note that the option is refused: the note tells what
// the default does, not that the option was answered.
void noteRefusedOptions(const ConversionOptions* options, OptionSpelling spell,
                        CaptureReport* report);

}  // namespace pellmora

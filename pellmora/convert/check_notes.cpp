// The capture check's notes: facts of the capture a user should know, where
// the motion files do not carry what the capture says.

#include <cstddef>
#include <string>

#include "pellmora/convert/internal/check_words.h"
#include "pellmora/convert/internal/report_builder.h"
#include "pellmora/motion/motion_format.h"

namespace pellmora::check_internal {

void ReportBuilder::notes() {
  keyRateNote();
  unitsNote();
  basePositionNote();
  angleFlips();
}

// key-rate: the capture's rate is not the motion file's.
void ReportBuilder::keyRateNote() {
  if (!report_->hasDataFrameRate || report_->dataFrameRate <= 0.0 ||
      report_->dataFrameRate == KEY_RATE)
    return;
  const double rate = report_->dataFrameRate;
  const bool slower = rate > KEY_RATE;
  const double factor = slower ? rate / KEY_RATE : KEY_RATE / rate;
  note("key-rate",
       "DataFrameRate is " + numberText(rate) + " but the motion file's keys are always 1/" +
           numberText(KEY_RATE) + " s apart: the motion plays " + numberText(factor) + " times " +
           (slower ? "slower" : "faster") + " than captured",
       notes_.dataFrameRate.line);
}

// units: the positions ignore CalibrationUnits and ScaleFactor.
void ReportBuilder::unitsNote() {
  if (!notes_.calibrationUnits.present && !notes_.scaleFactor.present) return;
  std::string said;
  if (notes_.calibrationUnits.present)
    said = "CalibrationUnits " + shown(notes_.calibrationUnits.value);
  if (notes_.scaleFactor.present) {
    if (!said.empty()) said += " and ";
    said += "ScaleFactor " + shown(notes_.scaleFactor.value);
  }
  note("units", "positions are written as the capture's values times " +
                    numberText(POSITION_SCALE) + "; " + said + " change nothing");
}

// base-position: the motion files leave out the base pose.
void ReportBuilder::basePositionNote() {
  long long nonZero = 0;
  std::size_t first = 0;
  for (std::size_t n = 0; n < notes_.names.size(); ++n) {
    if (!notes_.names[n].nonZeroBase) continue;
    if (nonZero++ == 0) first = n;
  }
  if (nonZero == 0) return;
  note("base-position",
       countOf(nonZero, "segment") + (nonZero == 1 ? " has" : " have") +
           " a translation or rotation in [BasePosition], first " +
           quoted(area_.segmentNames[first]) + " (" + onLine(notes_.names[first].line) +
           "): the motion files hold the section rows only, without it",
       notes_.names[first].line, nonZero);
}

void ReportBuilder::angleFlips() {
  const long long channels = facts_.flippingChannels;
  if (channels == 0) return;
  static const char* const CHANNEL[3] = {"heading", "pitch", "bank"};
  note("angle-flips",
       countOf(channels, "heading, pitch or bank channel") + (channels == 1 ? " jumps" : " jump") +
           " by more than half a turn between neighbouring keys (first " +
           quoted(area_.segments[facts_.firstFlipSegment].name) + " " +
           CHANNEL[facts_.firstFlipChannel] + " between keys " +
           std::to_string(facts_.firstFlipKey - 1) + " and " + std::to_string(facts_.firstFlipKey) +
           "): between such keys the item turns the long way round",
       0, channels);
}

}  // namespace pellmora::check_internal

// The capture check's notes: facts of the capture a user should know, where
// the motion files do not carry what the capture says.

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pellmora/check/internal/check_words.h"
#include "pellmora/check/internal/report_builder.h"
#include "pellmora/htr/htr_frames.h"
#include "pellmora/motion/motion_file_plan.h"
#include "pellmora/motion/motion_format.h"
#include "pellmora/text/decimal.h"

namespace pellmora::check_internal {

void ReportBuilder::notes() {
  takesNote();
  longRowNote();
  headerNotes();
  keyRateNote();
  unitsNote();
  rowsHoldPoseNote();
  basePositionNote();
  angleFlips();
}

// takes: sections that restart their segment's frames, each take written on
// its own.
void ReportBuilder::takesNote() {
  const int takes = report_->takes;
  if (takes < 2) return;
  std::vector<int> frames;
  htrTakeFrameCounts(&area_, &frames);
  // The first takes by name; a message stays one readable line.
  constexpr int LISTED = 12;
  std::string each;
  for (int take = 1; take <= takes && take <= LISTED; ++take) {
    std::string stem;
    motionTakeFileStem("<segment>", take, &stem);
    each += (take == 1 ? "" : ", ") + std::to_string(take) + ": " +
            countOf(frames[static_cast<std::size_t>(take - 1)], "frame") + " to " + stem + ".mot";
  }
  if (takes > LISTED) each += " and " + std::to_string(takes - LISTED) + " more";
  note("takes",
       std::to_string(takes) +
           " takes, each a section of a segment restarting its frames (first "
           "on " +
           onLine(notes_.takeSections.line) + "); each take is written on its own, take " + each +
           "; " + spell_("take=N") + " converts take N alone",
       notes_.takeSections.line, takes);
}

// long-row: words after a row's values are read past.
void ReportBuilder::longRowNote() {
  const HtrScanCount& rows = notes_.longRows;
  if (rows.count == 0) return;
  const HtrScanCount& other = notes_.longRowsNotUnit;
  std::string what;
  if (other.count == 0) {
    what = "the words after the rotation are all 1 (a unit scale): nothing is lost";
  } else {
    what = countOf(other.count, "of them") + " (first on " + onLine(other.line) + ") " +
           (other.count == 1 ? "has" : "have") +
           " words after the rotation other than 1 (a scale or further columns): those are not "
           "converted";
  }
  note("long-row",
       countOf(rows.count, "row") + (rows.count == 1 ? " has" : " have") +
           " more than 8 words, first on " + onLine(rows.line) + ": " + what,
       rows.line, rows.count);
}

// header-disagrees: header entries that do not match what the file holds;
// the conversion goes by what it holds.
void ReportBuilder::headerNotes() {
  const HtrScanEntry& numSegments = notes_.numSegments;
  double declared = 0.0;
  if (numSegments.present && text::parseWholeReal(numSegments.value, &declared) &&
      declared != static_cast<double>(area_.nameCount)) {
    note("header-disagrees",
         "NumSegments is " + shown(numSegments.value) + " on " + onLine(numSegments.line) +
             " but [BasePosition] lists " + countOf(area_.nameCount, "segment") +
             ": the conversion goes by the segments listed",
         numSegments.line);
  }
  if (notes_.hierarchyLine != 0 && notes_.hierarchyWords == 0) {
    note("header-disagrees",
         "[SegmentNames&Hierarchy] on " + onLine(notes_.hierarchyLine) +
             " is empty: the conversion does not use it, the segments come from [BasePosition]",
         notes_.hierarchyLine);
  }
}

// key-rate: the capture's rate is not the motion file's (a capture of one
// or two frames hardly plays).
void ReportBuilder::keyRateNote() {
  // Frames of the capture: NumFrames, or as many as its rows reach without it.
  long long frames = area_.frameCount;
  for (const CaptureSegmentReport& segment : report_->segments) {
    if (segment.rows > 0 && segment.lastFrame - area_.frameBase + 1 > frames)
      frames = segment.lastFrame - area_.frameBase + 1;
  }
  if (frames <= 2) return;
  if (!report_->hasDataFrameRate || report_->dataFrameRate <= 0.0 ||
      report_->dataFrameRate == KEY_RATE)
    return;
  const double rate = report_->dataFrameRate;
  const bool slower = rate > KEY_RATE;
  const double factor = slower ? rate / KEY_RATE : KEY_RATE / rate;
  note("key-rate",
       std::string(notes_.format.empty() ? "DataFrameRate is " : "Frame Time gives a rate of ") +
           numberText(rate) + " but the motion file's keys are always 1/" + numberText(KEY_RATE) +
           " s apart: the motion plays " + numberText(factor) + " times " +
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
  const std::string units =
      notes_.calibrationUnits.present ? " " + shown(notes_.calibrationUnits.value) : "";
  note("units", "positions are written as the capture's values times " +
                    numberText(POSITION_SCALE) + " (a size of 1800" + units + " becomes " +
                    numberText(1800.0 * POSITION_SCALE) + "); " + said + " change nothing");
}

namespace {

// A row equal to its base pose: translations within 0.001 file units plus a
// millionth of their size (the two are written alike, to their printed digits),
// rotations within 0.001 degrees (or that in radians).
// With `translationOnly` (a BVH joint: its rotation has no base to repeat) the
// translation alone is compared.
bool rowIsBase(const float* row, const float* base, bool radians, bool translationOnly) {
  const double turn = radians ? 0.001 * 3.14159265358979323846 / 180.0 : 0.001;
  for (int k = 0; k < (translationOnly ? 3 : 6); ++k) {
    const double d = std::fabs(static_cast<double>(row[k]) - static_cast<double>(base[k]));
    const double room = k < 3 ? 0.001 + 1e-6 * std::fabs(static_cast<double>(base[k])) : turn;
    if (!(d <= room)) return false;
  }
  return true;
}

}  // namespace

// rows-hold-pose: on the first frame of take 1, most segments whose base pose is not zero
// have a row equal to it. Such rows are each segment's whole local transform, not a change
// from the base pose, and composing the base would count it twice. A BVH joint counts
// when its position channels give every axis, and its row is compared by translation: a
// file that repeats its OFFSETs in position channels.
void ReportBuilder::rowsHoldPoseNote() {
  std::unordered_map<std::string_view, std::size_t> nameIndex;
  for (std::size_t n = 0; n < area_.segmentNames.size(); ++n)
    nameIndex.emplace(area_.segmentNames[n], n);
  long long based = 0;
  long long equal = 0;
  std::size_t first = 0;
  const bool radians = area_.rotationUnits == ROTATION_RADIANS;
  const bool bvh = !notes_.format.empty();
  for (std::size_t t = 0; t < plan_.takes.size() && t < takeRows_.size(); ++t) {
    const HtrTake& take = plan_.takes[t];
    const TakeLook& look = takeRows_[t];
    if (take.take != 1 || !look.hasFirstRow || look.error != 0) continue;
    const auto found = nameIndex.find(area_.segments[static_cast<std::size_t>(take.segment)].name);
    if (found == nameIndex.end() || found->second >= notes_.names.size()) continue;
    const HtrScanName& name = notes_.names[found->second];
    if (!name.nonZeroBase) continue;
    const SegmentTrack& track = area_.segments[static_cast<std::size_t>(take.segment)];
    if (bvh && (track.translationAxes & 7) != 7) continue;
    ++based;
    if (!rowIsBase(look.firstRow, name.base, radians, bvh)) continue;
    if (equal++ == 0) first = found->second;
  }
  if (equal == 0 || 2 * equal <= based) return;
  rowsHoldPose_ = true;
  note("rows-hold-pose",
       std::to_string(equal) + " of " + countOf(based, bvh ? "joint" : "segment") +
           (bvh ? " with an OFFSET and position channels give it in the first frame, first "
                : " with a base pose have a first-frame row equal to it, first ") +
           quoted(area_.segmentNames[first]) + " (base on " + onLine(notes_.names[first].line) +
           "): the rows hold each segment's whole pose, not a change from the base, so "
           "composing the base (" +
           spell_("with-base") + ", the viewer) would double the skeleton; " +
           spell_("rows=whole") + " poses them as they are",
       notes_.names[first].line, equal);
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
           (notes_.format.empty() ? " a translation or rotation in [BasePosition], first "
                                  : " an OFFSET, first ") +
           quoted(area_.segmentNames[first]) + " (" + onLine(notes_.names[first].line) +
           "): the motion files hold the section rows only, without it" +
           (rowsHoldPose_ ? std::string(", which these rows already hold (rows-hold-pose): the "
                                        "item needs no base pose in the host")
                          : "; give the item its base pose in the host, or convert with " +
                                spell_("with-base")),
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

// The capture check's warnings: where the capture will not convert as its
// author meant. Each step adds its findings in the report's stable order.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pellmora/check/internal/check_words.h"
#include "pellmora/check/internal/report_builder.h"

namespace pellmora::check_internal {

// Turns what was gathered about a capture into warnings, in the order of the calls below. Nothing
// is parsed here: the steps read the scan notes, the work area, the plan of motion files, the
// per-take row figures and the gap facts, so those must be filled before warnings() runs. A step
// typically works out a total and the first place it occurs, then hands over one message with a
// line and a count. Some steps stay silent where another one already covers the cause, as
// rowsBeyondFrameCount() does when the frame count is 0 or above the limit.
void ReportBuilder::warnings() {
  readableWarnings();
  frameCountWarnings();
  entryWarnings();
  sectionWarnings();
  rowWarnings();
  missingData();
  fileNameClashes();
  truncationWarning();
}

// not-htr: nothing this converter can read.
void ReportBuilder::readableWarnings() {
  if (!notes_.format.empty()) return;  // another format's reader says why it read nothing
  // Missing names are tested before missing sections, since without names no section can belong to
  // a listed segment.
  const bool noNames = area_.segmentNames.empty();
  if (noNames || area_.segments.empty()) {
    std::string what = noNames ? "no [BasePosition] row names a segment"
                               : "no section of a segment that [BasePosition] lists";
    // An empty file has no names either, so this replaces the text chosen above.
    if (notes_.lineCount == 0) what = "the file is empty";
    warn("not-htr",
         what + ": not an HTR capture this converter can read; no motion file is written");
  }
}

// no-frame-count and too-many-frames: files without keys, or none at all.
void ReportBuilder::frameCountWarnings() {
  // Without rows there are no keys to lose, so a frame count of 0 matters just when rows exist. An
  // entry that is absent gets advice on adding it; one that is present but yields 0 is quoted with
  // its line.
  if (rowCount_ > 0 && area_.frameCount == 0) {
    if (!notes_.numFrames.present) {
      warn("no-frame-count", bvh() ? "no Frames line: every motion file is written without keys; "
                                     "add \"Frames: N\" after MOTION"
                                   : "no NumFrames entry: every motion file is written without "
                                     "keys; add \"NumFrames N\" to the header");
    } else {
      warn("no-frame-count",
           frameCountWord() + " is " + shown(notes_.numFrames.value) + " on " +
               onLine(notes_.numFrames.line) + " while " + std::to_string(rowCount_) +
               " rows exist: every motion file is written without keys; give the frame count",
           notes_.numFrames.line);
    }
  }
  // The limit itself passes: 250,000 frames give no warning, 250,001 do. The message spells the
  // number out, so it has to change together with MAX_FRAME_NUMBER.
  if (area_.frameCount > MAX_FRAME_NUMBER) {
    warn("too-many-frames",
         frameCountWord() + " " + std::to_string(area_.frameCount) + " on " +
             onLine(notes_.numFrames.line) + " is above 250,000: the run fails and writes nothing",
         notes_.numFrames.line, area_.frameCount);
  }
}

// unknown-entry: an order or unit the converter does not know.
void ReportBuilder::entryWarnings() {
  unknownEntry("EulerRotationOrder", notes_.unknownRotationOrders, "an order", "orders",
               usedOrder());
  unknownEntry("RotationUnits", notes_.unknownRotationUnits, "a unit", "units", usedUnits());
}

// How the sections and names of the capture meet.
void ReportBuilder::sectionWarnings() {
  counted("undeclared-section", notes_.undeclaredSections, "section header",
          " names no segment listed in [BasePosition] before it",
          " name no segment listed in [BasePosition] before them",
          shown(notes_.undeclaredSections.first),
          "their rows are ignored; list the segment in [BasePosition]");
  // Stands between the counted findings to keep their order: undeclared, missing, repeated, then
  // duplicate names.
  missingSections();
  counted("repeated-section", notes_.repeatedSections, "section", " repeats a segment's section",
          " repeat a segment's section", "[" + shown(notes_.repeatedSections.first) + "]",
          "each resumes that segment, a later row replacing an earlier one of its frame");
  counted("duplicate-name", notes_.duplicateNames, "row", " of [BasePosition] lists a name again",
          " of [BasePosition] list a name again", quoted(notes_.duplicateNames.first),
          "a name listed twice is one segment");
}

// How the data rows were read, and the frames they leave out.
void ReportBuilder::rowWarnings() {
  counted("short-row", notes_.shortRows, "data row", " has fewer than 7 words",
          " have fewer than 7 words", "",
          "the values missing keep the earlier row's of that frame, or 0");
  frameGaps();
  rowsBeyondFrameCount();
  counted("skipped-rows", notes_.skippedRows, "data row",
          " has a frame number outside " + frameRange(),
          " have a frame number outside " + frameRange(), "", "they are skipped");
}

// truncated: a NUL ends the text, or it ends inside a row.
void ReportBuilder::truncationWarning() {
  // A NUL takes precedence over an unfinished row: the text stops where the NUL stands, so a row
  // cut there is a consequence and gets no second warning. Either flag is enough, the scan's or
  // the load's.
  if (notes_.cutAtNul || loadCutAtNul_) {
    warn("truncated",
         "the text ends at a NUL byte on " + onLine(notes_.endLine) +
             ": everything after it is ignored; the file may be damaged or not text",
         notes_.endLine);
  } else if (notes_.endsInsideRow) {
    warn("truncated",
         "the text ends inside the row on " + onLine(notes_.endsInsideRowLine) +
             ": the file may be cut short",
         notes_.endsInsideRowLine);
  }
}

// Values of an entry the converter does not know: it keeps the one before.
void ReportBuilder::unknownEntry(const std::string& key, const HtrScanCount& count,
                                 const std::string& aKind, const std::string& kinds,
                                 const std::string& used) {
  if (count.count == 0) return;
  const std::string first = shown(count.first);
  // One value is named with its line in the main clause; several are counted, and the first is
  // named after them. Three bad units read as "3 RotationUnits values are not units the converter
  // knows, first ... on ...", and both forms end with the value used instead.
  warn("unknown-entry",
       (count.count == 1 ? key + " " + first + " on " + onLine(count.line) + " is not " + aKind
                         : std::to_string(count.count) + " " + key + " values are not " + kinds) +
           " the converter knows" +
           (count.count == 1 ? "" : ", first " + first + " on " + onLine(count.line)) +
           ": it uses " + used,
       count.line, count.count);
}

// Collects the names that have a section, then walks the [BasePosition] names in their listed
// order. With Hips, Spine and Head listed and a section for Hips alone, `missing` is 2 and the
// message names Spine.
void ReportBuilder::missingSections() {
  if (area_.segments.empty()) return;  // said by not-htr
  // The keys are views of the track names, not copies. The loop below must therefore take each
  // track by reference, and area_.segments must not change while the map is in use.
  std::unordered_map<std::string_view, bool> hasSection;
  for (const SegmentTrack& track : area_.segments) hasSection[track.name] = true;
  long long missing = 0;
  std::size_t first = 0;
  for (std::size_t n = 0; n < area_.segmentNames.size(); ++n) {
    if (hasSection.count(area_.segmentNames[n])) continue;
    // The test sees the count before it is raised, so `first` is set once, at the first missing
    // name.
    if (missing++ == 0) first = n;
  }
  if (missing == 0) return;
  // notes_.names runs parallel to area_.segmentNames, so one index serves both.
  const int line = notes_.names[first].line;
  warn("missing-section",
       countOf(missing, "segment") + " listed in [BasePosition] " +
           (missing == 1 ? "has" : "have") + " no section, first " +
           quoted(area_.segmentNames[first]) + " (" + onLine(line) +
           "): no motion file is written for them",
       line, missing);
}

void ReportBuilder::frameGaps() {
  if (facts_.missingFrames == 0) return;
  const long long segments = facts_.segmentsWithGaps;
  // The take number is added just when the capture has more than one take; with a single take it
  // would tell the reader nothing.
  const std::string first =
      quoted(area_.segments[facts_.firstGapSegment].name) +
      (report_->takes > 1 ? " take " + std::to_string(facts_.firstGapTake) : std::string());
  // With one take the frames form a single range, in the capture's own numbering: frame base 1 and
  // 100 written frames read as "1 to 100". Several takes have no common range to name.
  const std::string frames = report_->takes > 1
                                 ? " of their takes' frames"
                                 : " of the frames " + std::to_string(area_.frameBase) + " to " +
                                       std::to_string(area_.frameBase + writtenFrames() - 1);
  // firstGapFrame counts from zero, so the frame base is added to match the numbers in the rows:
  // index 4 with base 1 is frame 5. notes_.tracks is indexed by segment like area_.segments.
  warn("frame-gap",
       countOf(segments, "segment") + (segments == 1 ? " lacks " : " lack ") +
           std::to_string(facts_.missingFrames) + frames + " (first " + first + " at frame " +
           std::to_string(facts_.firstGapFrame + area_.frameBase) +
           (bvh() ? ", its joint on " : ", its section on ") +
           onLine(notes_.tracks[facts_.firstGapSegment].headerLine) +
           "): those keys are written as zero translation and rotation",
       notes_.tracks[facts_.firstGapSegment].headerLine, facts_.missingFrames);
}

void ReportBuilder::rowsBeyondFrameCount() {
  // Said by no-frame-count and too-many-frames.
  if (area_.frameCount == 0 || area_.frameCount > MAX_FRAME_NUMBER) return;
  long long beyond = 0;
  int line = 0;
  for (const TakeLook& take : takeRows_) {
    if (take.beyond == 0) continue;
    if (beyond == 0 || take.beyondLine < line) line = take.beyondLine;
    beyond += take.beyond;
  }
  if (beyond == 0) return;
  warn("rows-beyond-frame-count",
       countOf(beyond, "row") + (beyond == 1 ? " has" : " have") + " a frame number beyond the " +
           std::to_string(area_.frameCount) + " frames of " + frameCountWord() + " (first on " +
           onLine(line) + "): they are not written; raise " + frameCountWord() + " to keep them",
       line, beyond);
}

// Takes after the first of a file name: each replaces the file of the one
// before it (the plan's rule), named in the message for the first clash.
void ReportBuilder::fileNameClashes() {
  const MotionFilePlan& plan = plan_.plan;
  // One slot for each planned file, holding the index of the last take seen that writes it; -1
  // means none yet.
  std::vector<int> lastWriter(plan.files.size(), -1);
  long long clashes = 0;
  std::string message;
  int line = 0;
  std::string stem;
  // Returns a copy of the stem, not a reference. The clash message calls this twice in one
  // expression, and both calls fill the same buffer.
  const auto stemOf = [this, &stem](std::size_t u) {
    const HtrTake& take = plan_.takes[u];
    motionTakeFileStem(area_.segments[static_cast<std::size_t>(take.segment)].name, take.take,
                       &stem);
    return stem;
  };
  for (std::size_t u = 0; u < plan_.takes.size(); ++u) {
    int& previous = lastWriter[static_cast<std::size_t>(plan.fileOf[u])];
    // `clashes` is raised only when the file already has a writer, so three takes of one file
    // count as 2 clashes. The message and line are built for the first clash alone.
    if (previous >= 0 && clashes++ == 0) {
      line = notes_.tracks[static_cast<std::size_t>(plan_.takes[u].segment)].headerLine;
      message = quoted(stemOf(static_cast<std::size_t>(previous))) + " and " + quoted(stemOf(u)) +
                " both write " + shown(plan.files[static_cast<std::size_t>(plan.fileOf[u])].name);
    }
    // Updated for every take, clash or not, so that the next one is compared with its direct
    // predecessor.
    previous = static_cast<int>(u);
  }
  if (clashes == 0) return;
  warn("file-name-clash",
       countOf(clashes, "segment") + (clashes == 1 ? " writes" : " write") +
           " a file name an earlier one writes (" + message + ", " + onLine(line) +
           "): only the last one's file is kept; rename one",
       line, clashes);
}

// missing-data: rows holding the capture system's marker for a value it
// could not measure.
void ReportBuilder::missingData() {
  long long rows = 0;
  int line = 0;
  std::vector<std::size_t> segments;  // those with such rows, in segment order
  long long noGood = 0;               // takes whose every row is marked
  // takeRows_ and plan_.takes share the index: entry t of both describes the same take.
  for (std::size_t t = 0; t < plan_.takes.size(); ++t) {
    const HtrTake& take = plan_.takes[t];
    const auto u = static_cast<std::size_t>(take.segment);
    const long long marked = takeRows_[t].marked;
    if (marked == 0) continue;
    if (rows == 0 || takeRows_[t].markedLine < line) line = takeRows_[t].markedLine;
    rows += marked;
    // Skips a repeat of the segment just added. Repeats further apart are removed after the loop.
    if (segments.empty() || segments.back() != u) segments.push_back(u);
    // Every row of this take is marked, so filling has no good frame to copy from.
    if (marked == static_cast<long long>(take.rowCount)) ++noGood;
  }
  if (rows == 0) return;
  std::sort(segments.begin(), segments.end());
  // std::unique drops only neighbouring duplicates, which is why the sort must come first.
  segments.erase(std::unique(segments.begin(), segments.end()), segments.end());
  std::string named;
  // Names at most three segments: with five, the text lists three and ends in "and 2 more".
  for (std::size_t k = 0; k < segments.size() && k < 3; ++k)
    named += (k == 0 ? "" : ", ") + quoted(area_.segments[segments[k]].name);
  if (segments.size() > 3) named += " and " + std::to_string(segments.size() - 3) + " more";
  // answerNotesByOptions() finds this warning by its code and reports its count as the rows
  // filled, so the count must stay a number of rows, not of segments or takes.
  warn("missing-data",
       countOf(rows, "row") + (rows == 1 ? " holds" : " hold") +
           " the missing-data marker (a value of 9,000,000 or more, such as 9999999), first on " +
           onLine(line) + ", in " + countOf(static_cast<long long>(segments.size()), "segment") +
           " (" + named + "): they are written as the capture gives them; convert with " +
           spell_("fill-gaps") + " to fill them from the nearest good frames" +
           (noGood == 0 ? std::string()
                        : "; " + countOf(noGood, "take") + " of a segment " +
                              (noGood == 1 ? "has" : "have") +
                              " no good frame and keep the zero pose when filled"),
       line, rows);
}

}  // namespace pellmora::check_internal

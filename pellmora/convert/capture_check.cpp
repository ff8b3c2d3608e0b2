#include "pellmora/convert/capture_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/text/decimal.h"
#include "pellmora/text/utf8.h"

namespace pellmora {
namespace {

// Nominal rate of the motion file's keys.
constexpr double MOTION_KEY_RATE = 25.0;

// A number as the messages print it: integers in full, reals to four
// significant digits, never through the locale.
std::string numberText(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 4);
  return std::string(buffer, result.ptr);
}

// Words of the capture as a message shows them: valid UTF-8 kept, control
// characters and bytes that are not UTF-8 shown as '?', and a word longer
// than a message can use cut after 60 characters.
std::string shown(std::string_view word) {
  constexpr std::size_t MAX_CHARACTERS = 60;
  std::string out;
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < word.size()) {
    if (characters++ == MAX_CHARACTERS) {
      out += "...";
      break;
    }
    char32_t code = 0;
    const std::size_t length = text::decodeUtf8(word.substr(i), &code);
    if (length == 0 || code < 0x20 || code == 0x7f) {
      out += '?';
      ++i;
      continue;
    }
    out.append(word.substr(i, length));
    i += length;
  }
  return out;
}

std::string quoted(std::string_view word) {
  return "\"" + shown(word) + "\"";
}

std::string onLine(int line) {
  return "line " + std::to_string(line);
}

// The system's reason for an error number, from any thread.
[[maybe_unused]] std::string reasonFrom(int result, const char* buffer, int code) {
  return result == 0 ? std::string(buffer) : "error " + std::to_string(code);
}
[[maybe_unused]] std::string reasonFrom(const char* result, const char* /*buffer*/, int /*code*/) {
  return result;
}
std::string systemReason(int code) {
  char buffer[256] = {};
  return reasonFrom(strerror_r(code, buffer, sizeof buffer), buffer, code);
}

class ReportBuilder {
 public:
  ReportBuilder(const WorkArea& area, const HtrScanNotes& notes, bool loadCutAtNul,
                CaptureReport* report)
      : area_(area), notes_(notes), report_(report), loadCutAtNul_(loadCutAtNul) {}

  void build() {
    header();
    segments();
    analyseFrames();
    warnings();
    notes();
  }

 private:
  void add(const char* code, FindingLevel level, std::string message, int line = 0,
           long long count = 0) {
    report_->findings.push_back(CaptureFinding{code, level, std::move(message), line, count});
  }
  void warn(const char* code, std::string message, int line = 0, long long count = 0) {
    add(code, FindingLevel::WARNING, std::move(message), line, count);
  }
  void note(const char* code, std::string message, int line = 0, long long count = 0) {
    add(code, FindingLevel::NOTE, std::move(message), line, count);
  }

  void header() {
    report_->hasNumFrames = notes_.numFrames.present;
    report_->numFrames = area_.frameCount;
    report_->hasDataFrameRate =
        notes_.dataFrameRate.present &&
        text::parseWholeReal(notes_.dataFrameRate.value, &report_->dataFrameRate);
    if (!report_->hasDataFrameRate) report_->dataFrameRate = 0.0;
    report_->eulerRotationOrder = notes_.eulerRotationOrder.value;
    report_->rotationUnits = notes_.rotationUnits.value;
    report_->effectiveEulerRotationOrder = usedOrder();
    report_->effectiveRotationUnits = usedUnits();
    report_->calibrationUnits = notes_.calibrationUnits.value;
    report_->hasScaleFactor = notes_.scaleFactor.present &&
                              text::parseWholeReal(notes_.scaleFactor.value, &report_->scaleFactor);
    if (!report_->hasScaleFactor) report_->scaleFactor = 0.0;
    report_->frameBase = area_.frameBase;
  }

  void segments() {
    for (const SegmentTrack& track : area_.segments) {
      CaptureSegmentReport segment;
      segment.name = track.name;
      motionFileName("", track.name, &segment.fileName);
      segment.rows = static_cast<long long>(track.rows.size());
      for (std::size_t r = 0; r < track.rows.size(); ++r) {
        const int frame = track.rows[r].frameIndex + area_.frameBase;
        if (r == 0 || frame < segment.firstFrame) segment.firstFrame = frame;
        if (r == 0 || frame > segment.lastFrame) segment.lastFrame = frame;
      }
      rowCount_ += segment.rows;
      report_->segments.push_back(std::move(segment));
    }
  }

  // Frames written: the announced count, when the run would write at all.
  int writtenFrames() const {
    return area_.frameCount <= MAX_FRAME_NUMBER ? area_.frameCount : 0;
  }

  void warnings() {
    const bool noNames = area_.segmentNames.empty();
    if (noNames || area_.segments.empty()) {
      std::string what = noNames ? "no [BasePosition] row names a segment"
                                 : "no section of a segment that [BasePosition] lists";
      if (notes_.lineCount == 0) what = "the file is empty";
      warn("not-htr",
           what + ": not an HTR capture this converter can read; no motion file is written");
    }
    if (rowCount_ > 0 && area_.frameCount == 0) {
      if (!notes_.numFrames.present) {
        warn(
            "no-frame-count",
            "no NumFrames entry: every motion file is written without keys; add \"NumFrames N\" to "
            "the header");
      } else {
        warn("no-frame-count",
             "NumFrames is " + shown(notes_.numFrames.value) + " on " +
                 onLine(notes_.numFrames.line) + " while " + std::to_string(rowCount_) +
                 " rows exist: every motion file is written without keys; give the frame count",
             notes_.numFrames.line);
      }
    }
    if (area_.frameCount > MAX_FRAME_NUMBER) {
      warn("too-many-frames",
           "NumFrames " + std::to_string(area_.frameCount) + " on " +
               onLine(notes_.numFrames.line) +
               " is above 250,000: the run fails and writes nothing",
           notes_.numFrames.line, area_.frameCount);
    }
    unknownEntry("EulerRotationOrder", notes_.unknownRotationOrders, "an order", "orders",
                 usedOrder());
    unknownEntry("RotationUnits", notes_.unknownRotationUnits, "a unit", "units", usedUnits());
    counted("undeclared-section", notes_.undeclaredSections, "section header",
            " names no segment listed in [BasePosition] before it",
            " name no segment listed in [BasePosition] before them",
            shown(notes_.undeclaredSections.first),
            "their rows are ignored; list the segment in [BasePosition]");
    missingSections();
    counted("repeated-section", notes_.repeatedSections, "section", " repeats a segment's section",
            " repeat a segment's section", "[" + shown(notes_.repeatedSections.first) + "]",
            "each resumes that segment, a later row replacing an earlier one of its frame");
    counted("duplicate-name", notes_.duplicateNames, "row", " of [BasePosition] lists a name again",
            " of [BasePosition] list a name again", quoted(notes_.duplicateNames.first),
            "a name listed twice is one segment");
    counted("short-row", notes_.shortRows, "data row", " has fewer than 7 words",
            " have fewer than 7 words", "",
            "the values missing keep the earlier row's of that frame, or 0");
    counted("long-row", notes_.longRows, "row", " has more than 8 words", " have more than 8 words",
            "", "the words after the rotation are ignored");
    frameGaps();
    rowsBeyondFrameCount();
    counted("skipped-rows", notes_.skippedRows, "data row",
            " has a frame number outside " + frameRange(),
            " have a frame number outside " + frameRange(), "", "they are skipped");
    fileNameClashes();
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

  // "3 rows" or "1 row".
  static std::string countOf(long long count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
  }

  std::string frameRange() const {
    return std::to_string(area_.frameBase) + " to 250,000";
  }

  // A finding of a counted event:
  // "<count> <noun>s <verb>, first <what> on line L: <consequence>".
  void counted(const char* code, const HtrScanCount& count, const std::string& noun,
               const std::string& verbOne, const std::string& verbMany, const std::string& first,
               const std::string& consequence) {
    if (count.count == 0) return;
    warn(code,
         countOf(count.count, noun) + (count.count == 1 ? verbOne + ", " : verbMany + ", first ") +
             (first.empty() ? "" : first + " ") + "on " + onLine(count.line) + ": " + consequence,
         count.line, count.count);
  }

  std::string usedOrder() const {
    const bool known = area_.rotationOrder >= 0 && area_.rotationOrder < HTR_ROTATION_ORDER_COUNT;
    return HTR_ROTATION_ORDERS[known ? area_.rotationOrder : HTR_DEFAULT_ROTATION_ORDER].name;
  }
  std::string usedUnits() const {
    return area_.rotationUnits == ROTATION_RADIANS ? "Radians" : "Degrees";
  }

  // Values of an entry the converter does not know: it keeps the one before.
  void unknownEntry(const std::string& key, const HtrScanCount& count, const std::string& aKind,
                    const std::string& kinds, const std::string& used) {
    if (count.count == 0) return;
    const std::string first = shown(count.first);
    warn("unknown-entry",
         (count.count == 1 ? key + " " + first + " on " + onLine(count.line) + " is not " + aKind
                           : std::to_string(count.count) + " " + key + " values are not " + kinds) +
             " the converter knows" +
             (count.count == 1 ? "" : ", first " + first + " on " + onLine(count.line)) +
             ": it uses " + used,
         count.line, count.count);
  }

  void missingSections() {
    if (area_.segments.empty()) return;  // said by not-htr
    std::unordered_map<std::string_view, bool> hasSection;
    for (const SegmentTrack& track : area_.segments) hasSection[track.name] = true;
    long long missing = 0;
    std::size_t first = 0;
    for (std::size_t n = 0; n < area_.segmentNames.size(); ++n) {
      if (hasSection.count(area_.segmentNames[n])) continue;
      if (missing++ == 0) first = n;
    }
    if (missing == 0) return;
    const int line = notes_.names[first].line;
    warn("missing-section",
         countOf(missing, "segment") + " listed in [BasePosition] " +
             (missing == 1 ? "has" : "have") + " no section, first " +
             quoted(area_.segmentNames[first]) + " (" + onLine(line) +
             "): no motion file is written for them",
         line, missing);
  }

  void frameGaps() {
    if (facts_.missingFrames == 0) return;
    const int frames = writtenFrames();
    const long long segments = facts_.segmentsWithGaps;
    warn("frame-gap",
         countOf(segments, "segment") + (segments == 1 ? " lacks " : " lack ") +
             std::to_string(facts_.missingFrames) + " of the frames " +
             std::to_string(area_.frameBase) + " to " +
             std::to_string(area_.frameBase + frames - 1) + " (first " +
             quoted(area_.segments[facts_.firstGapSegment].name) + " at frame " +
             std::to_string(facts_.firstGapFrame + area_.frameBase) + ", its section on " +
             onLine(notes_.tracks[facts_.firstGapSegment].headerLine) +
             "): those keys are written as zero translation and rotation",
         notes_.tracks[facts_.firstGapSegment].headerLine, facts_.missingFrames);
  }

  void rowsBeyondFrameCount() {
    // Said by no-frame-count and too-many-frames.
    if (area_.frameCount == 0 || area_.frameCount > MAX_FRAME_NUMBER) return;
    long long beyond = 0;
    int line = 0;
    for (std::size_t u = 0; u < area_.segments.size(); ++u) {
      const std::vector<FrameRow>& rows = area_.segments[u].rows;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].frameIndex < area_.frameCount) continue;
        const int rowLine = notes_.tracks[u].rowLines[r];
        if (beyond++ == 0 || rowLine < line) line = rowLine;
      }
    }
    if (beyond == 0) return;
    warn("rows-beyond-frame-count",
         countOf(beyond, "row") + (beyond == 1 ? " has" : " have") + " a frame number beyond the " +
             std::to_string(area_.frameCount) + " frames of NumFrames (first on " + onLine(line) +
             "): they are not written; raise NumFrames to keep them",
         line, beyond);
  }

  void fileNameClashes() {
    std::unordered_map<std::string_view, std::size_t> owner;
    long long clashes = 0;
    std::string message;
    int line = 0;
    for (std::size_t u = 0; u < report_->segments.size(); ++u) {
      const auto added = owner.emplace(report_->segments[u].fileName, u);
      if (added.second) continue;
      if (clashes++ == 0) {
        line = notes_.tracks[u].headerLine;
        message = quoted(report_->segments[added.first->second].name) + " and " +
                  quoted(report_->segments[u].name) + " both write " +
                  shown(report_->segments[u].fileName);
      }
      added.first->second = u;
    }
    if (clashes == 0) return;
    warn("file-name-clash",
         countOf(clashes, "segment") + (clashes == 1 ? " writes" : " write") +
             " a file name an earlier one writes (" + message + ", " + onLine(line) +
             "): only the last one's file is kept; rename one",
         line, clashes);
  }

  void notes() {
    if (report_->hasDataFrameRate && report_->dataFrameRate > 0.0 &&
        report_->dataFrameRate != MOTION_KEY_RATE) {
      const double rate = report_->dataFrameRate;
      const bool slower = rate > MOTION_KEY_RATE;
      const double factor = slower ? rate / MOTION_KEY_RATE : MOTION_KEY_RATE / rate;
      note("key-rate",
           "DataFrameRate is " + numberText(rate) +
               " but the motion file's keys are always 1/25 s apart: the motion plays " +
               numberText(factor) + " times " + (slower ? "slower" : "faster") + " than captured",
           notes_.dataFrameRate.line);
    }
    if (notes_.calibrationUnits.present || notes_.scaleFactor.present) {
      std::string said;
      if (notes_.calibrationUnits.present)
        said = "CalibrationUnits " + shown(notes_.calibrationUnits.value);
      if (notes_.scaleFactor.present) {
        if (!said.empty()) said += " and ";
        said += "ScaleFactor " + shown(notes_.scaleFactor.value);
      }
      note("units", "positions are written as the capture's values times 0.0001; " + said +
                        " change nothing");
    }
    long long nonZero = 0;
    std::size_t first = 0;
    for (std::size_t n = 0; n < notes_.names.size(); ++n) {
      if (!notes_.names[n].nonZeroBase) continue;
      if (nonZero++ == 0) first = n;
    }
    if (nonZero > 0) {
      note("base-position",
           countOf(nonZero, "segment") + (nonZero == 1 ? " has" : " have") +
               " a translation or rotation in [BasePosition], first " +
               quoted(area_.segmentNames[first]) + " (" + onLine(notes_.names[first].line) +
               "): the motion files hold the section rows only, without it",
           notes_.names[first].line, nonZero);
    }
    angleFlips();
  }

  void angleFlips() {
    const long long channels = facts_.flippingChannels;
    if (channels == 0) return;
    static const char* const CHANNEL[3] = {"heading", "pitch", "bank"};
    note("angle-flips",
         countOf(channels, "heading, pitch or bank channel") +
             (channels == 1 ? " jumps" : " jump") +
             " by more than half a turn between neighbouring keys (first " +
             quoted(area_.segments[facts_.firstFlipSegment].name) + " " +
             CHANNEL[facts_.firstFlipChannel] + " between keys " +
             std::to_string(facts_.firstFlipKey - 1) + " and " +
             std::to_string(facts_.firstFlipKey) +
             "): between such keys the item turns the long way round",
         0, channels);
  }

  // The frames each segment gives and how they convert, for frame-gap and
  // angle-flips. Only frames that rows give are looked at (the others are
  // the zero pose), so the cost follows the rows, not the frame count.
  void analyseFrames() {
    const int frames = writtenFrames();
    if (frames == 0) return;
    const HtrFrame zero{};
    MotionFrame zeroMotion;
    motionFramesFromCapture(&zero, 1, area_.rotationOrder, area_.rotationUnits, &zeroMotion);
    std::vector<std::uint32_t> order;
    std::vector<GivenFrame> given;
    for (std::size_t u = 0; u < area_.segments.size(); ++u) {
      givenFrames(area_.segments[u].rows, frames, &order, &given);
      const long long gaps = frames - static_cast<long long>(given.size());
      if (gaps > 0) {
        if (facts_.segmentsWithGaps++ == 0) {
          facts_.firstGapSegment = u;
          int index = 0;
          while (index < static_cast<int>(given.size()) && given[index].index == index) ++index;
          facts_.firstGapFrame = index;
        }
        facts_.missingFrames += gaps;
      }
      for (GivenFrame& frame : given)
        motionFramesFromCapture(&frame.captured, 1, area_.rotationOrder, area_.rotationUnits,
                                &frame.motion);
      for (int c = 0; c < 3; ++c) {
        const int key = firstFlip(given, frames, zeroMotion, c);
        if (key == 0) continue;
        if (facts_.flippingChannels++ == 0) {
          facts_.firstFlipSegment = u;
          facts_.firstFlipChannel = c;
          facts_.firstFlipKey = key;
        }
      }
    }
  }

  struct GivenFrame {
    int index;
    HtrFrame captured;
    MotionFrame motion;
  };

  // The frames below `frames` that `rows` give, in key order, each with the
  // values the writer would use: its rows replayed in file order over zero.
  static void givenFrames(const std::vector<FrameRow>& rows, int frames,
                          std::vector<std::uint32_t>* order, std::vector<GivenFrame>* given) {
    order->clear();
    given->clear();
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (rows[r].frameIndex < frames) order->push_back(static_cast<std::uint32_t>(r));
    const auto byFrame = [&rows](std::uint32_t a, std::uint32_t b) {
      return rows[a].frameIndex < rows[b].frameIndex;
    };
    // Rows mostly come in frame order already.
    if (!std::is_sorted(order->begin(), order->end(), byFrame))
      std::stable_sort(order->begin(), order->end(), byFrame);
    for (const std::uint32_t r : *order) {
      const FrameRow& row = rows[r];
      if (given->empty() || given->back().index != row.frameIndex)
        given->push_back(GivenFrame{row.frameIndex, HtrFrame{}, MotionFrame{}});
      HtrFrame& frame = given->back().captured;
      for (int v = 0; v < row.fieldCount && v < ROW_VALUES; ++v)
        (v < 3 ? frame.translation[v] : frame.rotation[v - 3]) = row.values[v];
    }
  }

  // The first key i (1 .. frames - 1) whose channel-c angle differs from key
  // i - 1's by more than half a turn, or 0. Keys no row gives hold the zero
  // pose, so only pairs that touch a given key can jump.
  static int firstFlip(const std::vector<GivenFrame>& given, int frames,
                       const MotionFrame& zeroMotion, int c) {
    const auto jumps = [c](const MotionFrame& a, const MotionFrame& b) {
      return std::fabs(static_cast<double>(b.rotation[c]) - a.rotation[c]) > std::numbers::pi;
    };
    for (std::size_t k = 0; k < given.size(); ++k) {
      const int index = given[k].index;
      if (index >= 1) {
        const bool previousGiven = k > 0 && given[k - 1].index == index - 1;
        if (jumps(previousGiven ? given[k - 1].motion : zeroMotion, given[k].motion)) return index;
      }
      const bool nextGiven = k + 1 < given.size() && given[k + 1].index == index + 1;
      if (index + 1 < frames && !nextGiven && jumps(given[k].motion, zeroMotion)) return index + 1;
    }
    return 0;
  }

  struct FrameFacts {
    long long missingFrames = 0;
    long long segmentsWithGaps = 0;
    std::size_t firstGapSegment = 0;
    int firstGapFrame = 0;
    long long flippingChannels = 0;
    std::size_t firstFlipSegment = 0;
    int firstFlipChannel = 0;
    int firstFlipKey = 0;
  };

  const WorkArea& area_;
  const HtrScanNotes& notes_;
  CaptureReport* report_;
  bool loadCutAtNul_;
  long long rowCount_ = 0;
  FrameFacts facts_;
};

void checkArea(WorkArea* area, bool loadCutAtNul, CaptureReport* report) {
  *report = CaptureReport{};
  HtrScanNotes notes;
  htrScanNoted(area, &notes);
  ReportBuilder builder(*area, notes, loadCutAtNul, report);
  builder.build();
}

}  // namespace

bool hasWarnings(const CaptureReport& report) {
  for (const CaptureFinding& finding : report.findings)
    if (finding.level == FindingLevel::WARNING) return true;
  return false;
}

int checkCaptureFile(const char* path, CaptureReport* report, std::string* error) {
  *report = CaptureReport{};
  if (error) error->clear();
  auto area = std::make_unique<WorkArea>();
  HtrLoadStatus status;
  // A directory opens but cannot be read; a read error part-way leaves a
  // text the converter would take, but the check cannot vouch for it.
  if (!htrLoadFile(area.get(), path, &status) || status.error != 0) {
    if (error) *error = systemReason(status.error);
    return 0;
  }
  checkArea(area.get(), status.cutAtNul, report);
  return 1;
}

int checkLoadedCapture(WorkArea* area, bool cutAtNul, CaptureReport* report) {
  checkArea(area, cutAtNul, report);
  return static_cast<int>(area->segments.size());
}

void checkCaptureText(const char* text, std::size_t size, CaptureReport* report) {
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text, text + size);
  checkArea(area.get(), false, report);
}

}  // namespace pellmora

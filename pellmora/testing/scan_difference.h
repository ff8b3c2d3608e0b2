#pragma once

// Where two scans of the same text differ, for the tests and the fuzz target that
// compare the scan in chunks with the scan word by word: the first field that does,
// named, or "" when none. Both scans read the very same bytes, so words and names are
// compared by where they point, not only by their text; a scan from the open file
// (streamedDifference) is compared with one in memory by the words' text, its rows
// read again from the file.

#include <cstring>
#include <string>
#include <string_view>

#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/work_area.h"

namespace pellmora::testing {

inline bool sameView(std::string_view a, std::string_view b) {
  return a.data() == b.data() && a.size() == b.size();
}

// With `byText`, two words are the same when they read the same.
inline std::string notesDifference(const HtrScanNotes& a, const HtrScanNotes& b,
                                   bool byText = false) {
  const auto sameView = [byText](std::string_view x, std::string_view y) {
    return byText ? x == y : testing::sameView(x, y);
  };
  if (a.lineCount != b.lineCount || a.endLine != b.endLine || a.cutAtNul != b.cutAtNul)
    return "the line counts";
  const struct {
    HtrScanEntry HtrScanNotes::*entry;
    const char* name;
  } entries[] = {{&HtrScanNotes::numFrames, "numFrames"},
                 {&HtrScanNotes::eulerRotationOrder, "eulerRotationOrder"},
                 {&HtrScanNotes::rotationUnits, "rotationUnits"},
                 {&HtrScanNotes::dataFrameRate, "dataFrameRate"},
                 {&HtrScanNotes::calibrationUnits, "calibrationUnits"},
                 {&HtrScanNotes::scaleFactor, "scaleFactor"},
                 {&HtrScanNotes::globalAxisOfGravity, "globalAxisOfGravity"},
                 {&HtrScanNotes::boneLengthAxis, "boneLengthAxis"},
                 {&HtrScanNotes::numSegments, "numSegments"}};
  for (const auto& e : entries) {
    const HtrScanEntry& x = a.*e.entry;
    const HtrScanEntry& y = b.*e.entry;
    if (x.present != y.present || !sameView(x.value, y.value) || x.line != y.line)
      return std::string("the entry ") + e.name;
  }
  if (a.hierarchyLine != b.hierarchyLine || a.hierarchyWords != b.hierarchyWords ||
      a.basePositionLine != b.basePositionLine)
    return "the hierarchy or base position";
  if (a.names.size() != b.names.size()) return "the number of names";
  for (std::size_t i = 0; i < a.names.size(); ++i) {
    if (a.names[i].line != b.names[i].line || a.names[i].listings != b.names[i].listings ||
        a.names[i].nonZeroBase != b.names[i].nonZeroBase)
      return "the notes of name " + std::to_string(i);
  }
  if (a.tracks.size() != b.tracks.size()) return "the number of tracks";
  for (std::size_t i = 0; i < a.tracks.size(); ++i) {
    if (a.tracks[i].headerLine != b.tracks[i].headerLine ||
        a.tracks[i].sections != b.tracks[i].sections ||
        a.tracks[i].rowLines != b.tracks[i].rowLines)
      return "the notes of track " + std::to_string(i);
  }
  const struct {
    HtrScanCount HtrScanNotes::*count;
    const char* name;
  } counts[] = {{&HtrScanNotes::duplicateNames, "duplicateNames"},
                {&HtrScanNotes::repeatedSections, "repeatedSections"},
                {&HtrScanNotes::takeSections, "takeSections"},
                {&HtrScanNotes::undeclaredSections, "undeclaredSections"},
                {&HtrScanNotes::shortRows, "shortRows"},
                {&HtrScanNotes::longRows, "longRows"},
                {&HtrScanNotes::longRowsNotUnit, "longRowsNotUnit"},
                {&HtrScanNotes::skippedRows, "skippedRows"},
                {&HtrScanNotes::unknownRotationOrders, "unknownRotationOrders"},
                {&HtrScanNotes::unknownRotationUnits, "unknownRotationUnits"}};
  for (const auto& c : counts) {
    const HtrScanCount& x = a.*c.count;
    const HtrScanCount& y = b.*c.count;
    if (x.count != y.count || x.line != y.line || !sameView(x.first, y.first))
      return std::string("the count ") + c.name;
  }
  if (a.endsInsideRow != b.endsInsideRow || a.endsInsideRowLine != b.endsInsideRowLine)
    return "the cut last row";
  return "";
}

inline std::string scanDifference(const WorkArea& a, const WorkArea& b) {
  if (a.keyword != b.keyword || a.frameCount != b.frameCount || a.nameCount != b.nameCount ||
      a.frameBase != b.frameBase || a.rotationOrder != b.rotationOrder ||
      a.rotationUnits != b.rotationUnits)
    return "the header values";
  if (a.segmentNames.size() != b.segmentNames.size()) return "the number of names";
  for (std::size_t i = 0; i < a.segmentNames.size(); ++i) {
    if (!sameView(a.segmentNames[i], b.segmentNames[i])) return "name " + std::to_string(i);
  }
  if (a.segments.size() != b.segments.size()) return "the number of segments";
  for (std::size_t s = 0; s < a.segments.size(); ++s) {
    const SegmentTrack& x = a.segments[s];
    const SegmentTrack& y = b.segments[s];
    if (!sameView(x.name, y.name) || x.takeStarts != y.takeStarts)
      return "the name or takes of segment " + std::to_string(s);
    // Bit for bit: FrameRow is all 32-bit fields, without padding.
    if (x.rows.size() != y.rows.size() ||
        (!x.rows.empty() &&
         std::memcmp(x.rows.data(), y.rows.data(), x.rows.size() * sizeof(FrameRow)) != 0))
      return "the rows of segment " + std::to_string(s);
  }
  return "";
}

// Where a scan from the open file (`streamed`, with its notes when noted)
// differs from the scan of the same capture in memory: the header values, the
// names by their text, each segment's takes and its rows (and with notes their
// lines) as htrReadRows reads them back, bit for bit, the notes, the bytes read
// and the NUL.
inline std::string streamedDifference(const WorkArea& memory, const HtrScanNotes* memoryNotes,
                                      const WorkArea& streamed, const HtrScanNotes* streamedNotes) {
  const WorkArea& a = memory;
  const WorkArea& b = streamed;
  if (a.keyword != b.keyword || a.frameCount != b.frameCount || a.nameCount != b.nameCount ||
      a.frameBase != b.frameBase || a.rotationOrder != b.rotationOrder ||
      a.rotationUnits != b.rotationUnits)
    return "the header values";
  if (a.captureBytes != b.captureBytes || a.cutAtNul != b.cutAtNul) return "the bytes read";
  if (a.segmentNames != b.segmentNames) return "the names";
  if (a.segments.size() != b.segments.size()) return "the number of segments";
  const bool noted = memoryNotes && streamedNotes;
  HtrScanNotes readBack = noted ? *streamedNotes : HtrScanNotes{};
  for (std::size_t s = 0; s < a.segments.size(); ++s) {
    const SegmentTrack& x = a.segments[s];
    const SegmentTrack& y = b.segments[s];
    if (x.name != y.name || x.takeStarts != y.takeStarts)
      return "the name or takes of segment " + std::to_string(s);
    if (htrRowCount(y) != x.rows.size()) return "the row count of segment " + std::to_string(s);
    HtrRows rows;
    if (htrReadRows(&b, noted ? streamedNotes : nullptr, static_cast<int>(s), 0, x.rows.size(),
                    &rows) != 0 ||
        rows.count != x.rows.size())
      return "the rows read back of segment " + std::to_string(s);
    if (rows.count > 0 && std::memcmp(x.rows.data(), rows.rows, rows.count * sizeof(FrameRow)) != 0)
      return "the rows of segment " + std::to_string(s);
    if (noted && s < readBack.tracks.size())
      readBack.tracks[s].rowLines.assign(rows.lines, rows.lines + (rows.lines ? rows.count : 0));
  }
  if (!noted) return "";
  // The load cut the text in memory at its NUL, which the scan of the file meets itself.
  HtrScanNotes inMemory = *memoryNotes;
  inMemory.cutAtNul = inMemory.cutAtNul || a.cutAtNul;
  return notesDifference(inMemory, readBack, true);
}

}  // namespace pellmora::testing

// Fuzz target: the scan in chunks on several threads against the scan word by
// word, over the input as a capture's text. The first byte picks the chunk
// size (1 to 64 bytes), so chunk ends land everywhere in the rest. Both scans
// must find the same rows, takes and header values, and the same notes.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "pellmora/htr/htr_chunks.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"

using namespace pellmora;
using namespace pellmora::fuzz;

namespace {

bool sameCount(const HtrScanCount& a, const HtrScanCount& b) {
  return a.count == b.count && a.line == b.line && a.first.data() == b.first.data() &&
         a.first.size() == b.first.size();
}

bool sameEntry(const HtrScanEntry& a, const HtrScanEntry& b) {
  return a.present == b.present && a.value.data() == b.value.data() &&
         a.value.size() == b.value.size() && a.line == b.line;
}

void checkSameNotes(const HtrScanNotes& a, const HtrScanNotes& b) {
  check(a.lineCount == b.lineCount && a.endLine == b.endLine && a.cutAtNul == b.cutAtNul,
        "line counts differ");
  for (const auto entry :
       {&HtrScanNotes::numFrames, &HtrScanNotes::eulerRotationOrder, &HtrScanNotes::rotationUnits,
        &HtrScanNotes::dataFrameRate, &HtrScanNotes::calibrationUnits, &HtrScanNotes::scaleFactor,
        &HtrScanNotes::globalAxisOfGravity, &HtrScanNotes::boneLengthAxis,
        &HtrScanNotes::numSegments})
    check(sameEntry(a.*entry, b.*entry), "a header entry differs");
  check(a.hierarchyLine == b.hierarchyLine && a.hierarchyWords == b.hierarchyWords &&
            a.basePositionLine == b.basePositionLine,
        "the hierarchy or base position differs");
  check(a.names.size() == b.names.size(), "name notes differ in number");
  for (std::size_t i = 0; i < a.names.size(); ++i)
    check(a.names[i].line == b.names[i].line && a.names[i].listings == b.names[i].listings &&
              a.names[i].nonZeroBase == b.names[i].nonZeroBase,
          "a name's notes differ");
  check(a.tracks.size() == b.tracks.size(), "track notes differ in number");
  for (std::size_t i = 0; i < a.tracks.size(); ++i)
    check(a.tracks[i].headerLine == b.tracks[i].headerLine &&
              a.tracks[i].sections == b.tracks[i].sections &&
              a.tracks[i].rowLines == b.tracks[i].rowLines,
          "a track's notes differ");
  for (const auto count :
       {&HtrScanNotes::duplicateNames, &HtrScanNotes::repeatedSections, &HtrScanNotes::takeSections,
        &HtrScanNotes::undeclaredSections, &HtrScanNotes::shortRows, &HtrScanNotes::longRows,
        &HtrScanNotes::longRowsNotUnit, &HtrScanNotes::skippedRows,
        &HtrScanNotes::unknownRotationOrders, &HtrScanNotes::unknownRotationUnits})
    check(sameCount(a.*count, b.*count), "a count differs");
  check(a.endsInsideRow == b.endsInsideRow && a.endsInsideRowLine == b.endsInsideRowLine,
        "the cut last row differs");
}

void checkSameScan(const WorkArea& a, const WorkArea& b) {
  check(a.keyword == b.keyword && a.frameCount == b.frameCount && a.nameCount == b.nameCount &&
            a.frameBase == b.frameBase && a.rotationOrder == b.rotationOrder &&
            a.rotationUnits == b.rotationUnits && a.segmentNames == b.segmentNames,
        "the header values differ");
  check(a.segments.size() == b.segments.size(), "the segments differ in number");
  for (std::size_t s = 0; s < a.segments.size(); ++s) {
    const SegmentTrack& x = a.segments[s];
    const SegmentTrack& y = b.segments[s];
    check(x.name.data() == y.name.data() && x.takeStarts == y.takeStarts &&
              x.rows.size() == y.rows.size(),
          "a segment's takes or rows differ");
    check(x.rows.empty() ||
              std::memcmp(x.rows.data(), y.rows.data(), x.rows.size() * sizeof(FrameRow)) == 0,
          "a segment's rows differ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto words = std::make_unique<WorkArea>();
  words->text.assign(text.begin(), text.end());
  HtrScanNotes wordNotes;
  const int sections = htrScanNoted(words.get(), &wordNotes, 1);
  // The chunked scans read the very same bytes, so names point at the same text.
  auto chunked = std::make_unique<WorkArea>();
  chunked->text.swap(words->text);
  HtrScanNotes chunkNotes;
  check(htrScanInChunks(chunked.get(), &chunkNotes, 3, chunk) == sections,
        "the noted scans count other sections");
  checkSameNotes(wordNotes, chunkNotes);
  checkSameScan(*words, *chunked);
  check(htrScanInChunks(chunked.get(), nullptr, 3, chunk) == sections,
        "the plain scans count other sections");
  checkSameScan(*words, *chunked);
  return 0;
}

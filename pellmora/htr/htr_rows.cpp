#include "pellmora/htr/htr_rows.h"

#include <cerrno>

namespace pellmora {

int htrReadRows(const WorkArea* area, const HtrScanNotes* notes, int segment, std::size_t firstRow,
                std::size_t count, HtrRows* out) {
  out->rows = nullptr;
  out->lines = nullptr;
  out->count = 0;
  if (segment < 0 || static_cast<std::size_t>(segment) >= area->segments.size()) return 0;
  const SegmentTrack& track = area->segments[static_cast<std::size_t>(segment)];
  const std::size_t total = htrRowCount(track);
  if (firstRow >= total) return 0;
  if (count > total - firstRow) count = total - firstRow;
  const std::vector<std::int32_t>* lines =
      notes && static_cast<std::size_t>(segment) < notes->tracks.size()
          ? &notes->tracks[static_cast<std::size_t>(segment)].rowLines
          : nullptr;
  if (track.pieces.empty()) {
    out->rows = track.rows.data() + firstRow;
    if (lines && lines->size() >= firstRow + count) out->lines = lines->data() + firstRow;
    out->count = count;
    return 0;
  }
  return EIO;  // read again from the file: to come
}

}  // namespace pellmora

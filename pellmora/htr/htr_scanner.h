#pragma once

// The word-driven HTR scanner. It reads the capture word by word and fills the
// work area: the frame count after "NumFrames", the rotation order and units,
// the segment names of "[BasePosition]", and the data rows of each segment
// section whose header "[name]" is the next one expected in base-position
// order. It counts words to find the fields of a row (eight per row, the
// count wraps after the eighth); it knows no lines except that a word starting
// with '#' comments out the rest of its line.

#include "pellmora/htr/work_area.h"

namespace pellmora {

// Reads the whole file `path` into area->text, cut at its first NUL. Returns 1
// when the file was opened, 0 when it could not be (then text is empty). A read
// error part-way keeps what was read before it, as if the file ended there.
// Throws std::bad_alloc when the text does not fit in memory.
int htrLoadFile(WorkArea* area, const char* path);

// Scans area->text: discards the first word that is not a comment, resets the
// scan results of the work area, then interprets every further word. Returns
// the number of segment sections matched (area->segments has that many).
// Throws std::bad_alloc when the rows do not fit in memory.
int htrScan(WorkArea* area);

// Fills frames[0 .. frameCount - 1] with the values of matched section
// `section` (0-based): every frame 0, then the section's rows replayed in file
// order, so a later row for a frame overwrites the fields it supplies. Rows of
// frames beyond frameCount are kept in the area but not used here.
void htrSegmentFrames(const WorkArea* area, int section, int frameCount, HtrFrame* frames);

}  // namespace pellmora

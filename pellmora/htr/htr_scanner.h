#pragma once

// The HTR scanner. It reads the capture word by word and fills the work area:
// the frame count after "NumFrames", the rotation order and units, the segment
// names of "[BasePosition]", and the data rows of each segment section.
//
// A row is a line: in "[BasePosition]" and in a segment's section the words
// of one line (LF or CR ends it) are one row, the first the name or the frame
// number, then translation X Y Z and rotation X Y Z; further words are
// ignored, a shorter line supplies the values it has. A word starting with
// '#' comments out the rest of its line. A header "[name]" of a name listed so
// far starts that segment's section in any order, and a later one resumes it,
// or starts a new take of it when its first row's frame is not above the
// last frame stored for that segment (work_area.h); any other bracketed word ends the section, its
// words ignored up to the next keyword or header. Header entries take the next word wherever it is.

// The load (htr_load.h) and the row replay (htr_frames.h) are declared
// beside it, so that a caller of the scanner has all three.

#include "pellmora/htr/htr_frames.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/work_area.h"

namespace pellmora {

// Scans area->text: discards the first word that is not a comment, resets the
// scan results of the work area, then interprets every further word. Returns
// the number of segments with a section (area->segments has that many, in
// the order their first sections appear).
// With `threads` above 1, a large text is read in chunks on that many threads
// (parallel.h), with the same results as on one.
// Throws std::bad_alloc when the rows do not fit in memory.
int htrScan(WorkArea* area, int threads = 1);

// The same scan, with the same results in the work area, that also fills
// `notes` (reset first) with what a capture check reports: line numbers, row
// lengths, repeated and undeclared sections, the header entries as written.
// Slower than htrScan by the bookkeeping; htrScan does none of it.
// `threads` as for htrScan.
int htrScanNoted(WorkArea* area, HtrScanNotes* notes, int threads = 1);

}  // namespace pellmora

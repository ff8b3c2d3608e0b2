#pragma once

// Loading the capture a scan from the file has open, whole, for a scan that
// cannot go on from the file (htr_scanner.cpp). Private to the htr subsystem.

#include "pellmora/htr/work_area.h"

namespace pellmora::htr_internal {

// Reads area->source whole into area->text, as htrLoadFile reads a file,
// and closes it; a failed read sets area->readError. Throws std::bad_alloc
// when the text does not fit in memory.
void loadSource(WorkArea* area, int threads);

}  // namespace pellmora::htr_internal

#pragma once

// A capture text's skeleton as the viewer reads it: the noted scan first, for
// the header entries, then the skeleton reader over the same text.

#include <memory>
#include <string>
#include <string_view>

#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/htr/work_area.h"

namespace pellmora::testing {

inline int readSkeletonText(std::string_view text, HtrSkeleton* skeleton, std::string* error) {
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  HtrScanNotes notes;
  htrScanNoted(area.get(), &notes);
  return htrReadSkeleton(text, notes, skeleton, error);
}

}  // namespace pellmora::testing

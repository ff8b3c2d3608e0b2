#include "pellmora/convert/capture_scan.h"

#include <string>
#include <string_view>
#include <utility>

#include "pellmora/htr/htr_scanner.h"

namespace pellmora {

int scanCaptureFile(const char* path, WorkArea* area, bool noted, int threads, CaptureScan* scan,
                    std::size_t streamBytes) {
  *scan = CaptureScan{};
  if (bvhFileIsCapture(path)) {
    scan->bvh = true;
    BvhCapture capture;
    const int opened = bvhReadFile(path, area, &capture, streamBytes);
    if (!opened) {
      scan->load.error = area->readError;
      area->readError = 0;
      return 0;
    }
    scan->notes = std::move(capture.notes);
    scan->bvhFaults = std::move(capture.faults);
    scan->sections = static_cast<int>(area->segments.size());
    return 1;
  }
  if (!htrOpenFile(area, path, &scan->load, threads, streamBytes)) return 0;
  scan->sections = noted ? htrScanNoted(area, &scan->notes, threads) : htrScan(area, threads);
  return 1;
}

void scanCaptureText(WorkArea* area, bool noted, int threads, CaptureScan* scan) {
  *scan = CaptureScan{};
  scan->load.cutAtNul = area->cutAtNul;
  const std::size_t head = area->text.size() < 256 ? area->text.size() : 256;
  if (area->source.open() || !bvhIsCapture(std::string_view(area->text.data(), head))) {
    scan->sections = noted ? htrScanNoted(area, &scan->notes, threads) : htrScan(area, threads);
    return;
  }
  scan->bvh = true;
  const std::string text(area->text.begin(), area->text.end());
  const bool cutAtNul = area->cutAtNul;
  BvhCapture capture;
  bvhReadText(text, area, &capture);
  area->cutAtNul = area->cutAtNul || cutAtNul;
  scan->notes = std::move(capture.notes);
  scan->bvhFaults = std::move(capture.faults);
  scan->sections = static_cast<int>(area->segments.size());
}

}  // namespace pellmora

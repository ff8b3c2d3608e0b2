// Fuzz target: the scan in chunks on several threads against the scan word by
// word, over the input as a capture's text. The first byte picks the chunk
// size (1 to 64 bytes), so chunk ends land everywhere in the rest. Both scans
// must find the same rows, takes and header values, and the same notes.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "pellmora/htr/htr_chunks.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/testing/scan_difference.h"

using namespace pellmora;
using namespace pellmora::fuzz;

namespace {

void checkSame(const std::string& difference, const char* what) {
  if (difference.empty()) return;
  std::fprintf(stderr, "%s: %s\n", what, difference.c_str());
  fail("the chunked scan differs from the scan word by word");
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
  checkSame(testing::notesDifference(wordNotes, chunkNotes), "notes");
  checkSame(testing::scanDifference(*words, *chunked), "noted scan");
  check(htrScanInChunks(chunked.get(), nullptr, 3, chunk) == sections,
        "the plain scans count other sections");
  checkSame(testing::scanDifference(*words, *chunked), "plain scan");
  return 0;
}

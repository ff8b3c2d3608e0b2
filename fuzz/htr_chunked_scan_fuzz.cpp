// Fuzz target: the scan in chunks on several threads against the scan word by
// word, over the input as a capture's text. The first byte picks the chunk
// size (1 to 64 bytes), so chunk ends land everywhere in the rest. Both scans
// must find the same rows, takes and header values, and the same notes. So
// must the scan from a file of the text, its rows read back from the file,
// and the skeleton of the lines it kept must be the text's.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "pellmora/htr/htr_chunks.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/htr_skeleton.h"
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

// The skeleton reader's result, error, segment names and warnings.
std::string skeletonOf(const WorkArea& area, const HtrScanNotes& notes) {
  HtrSkeleton skeleton;
  std::string error;
  std::string out = std::to_string(htrReadCaptureSkeleton(&area, notes, &skeleton, &error));
  out += error;
  for (const HtrSegment& segment : skeleton.segments)
    out += "|" + segment.name + " " + std::to_string(segment.parent);
  for (const std::string& warning : skeleton.warnings) out += "|" + warning;
  return out;
}

// The text, as the load leaves it (cut at its NUL), against the scan of a
// file holding it.
void checkFileScan(std::string_view text, std::size_t chunk) {
  const int fd = ::memfd_create("capture", MFD_CLOEXEC);
  if (fd < 0) return;  // no anonymous files here: nothing to compare
  bool written = true;
  for (std::size_t done = 0; done < text.size() && written;) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    written = n > 0;
    done += written ? static_cast<std::size_t>(n) : 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  auto memory = std::make_unique<WorkArea>();
  auto streamed = std::make_unique<WorkArea>();
  if (written && htrLoadFile(memory.get(), path.c_str()) == 1 &&
      htrOpenInChunks(streamed.get(), path.c_str(), nullptr, 3, 1) == 1) {
    HtrScanNotes memoryNotes;
    HtrScanNotes notes;
    const int sections = htrScanNoted(memory.get(), &memoryNotes, 1);
    check(htrScanInChunks(streamed.get(), &notes, 3, chunk) == sections,
          "the scan from the file counts other sections");
    checkSame(testing::streamedDifference(*memory, &memoryNotes, *streamed, &notes), "file scan");
    check(skeletonOf(*memory, memoryNotes) == skeletonOf(*streamed, notes),
          "the skeleton of the kept lines differs from the text's");
  }
  (void)::close(fd);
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
  checkFileScan(text, chunk);
  return 0;
}

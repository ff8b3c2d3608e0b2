// The scan of a capture from its open file: read a chunk at a time on the threads, the
// lines read word by word kept in the text, the plain data lines left in the file.

#include "pellmora/htr/internal/file_scan.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "pellmora/htr/internal/chunk_pipeline.h"
#include "pellmora/htr/internal/file_reads.h"
#include "pellmora/htr/internal/notes_recorder.h"
#include "pellmora/htr/internal/scan_apply.h"

namespace pellmora::htr_internal {

bool keptLinesUnchanged(const WorkArea* area, const std::vector<std::uint64_t>& at) {
  constexpr std::uint64_t NEAR = std::uint64_t{64} * 1024;
  std::vector<char> bytes;
  const char* kept = area->text.data();  // each kept line, then a line feed
  const char* keptEnd = kept + area->text.size();
  const auto lineSize = [&keptEnd](const char* line) {
    const void* feed = std::memchr(line, '\n', static_cast<std::size_t>(keptEnd - line));
    return feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - line)
                : static_cast<std::size_t>(keptEnd - line);
  };
  for (std::size_t first = 0; first < at.size();) {
    // Lines first .. last - 1, whose stretch of the file is read at once.
    std::size_t last = first;
    const char* line = kept;
    std::uint64_t end = at[first];
    while (last < at.size() && at[last] <= end + NEAR) {
      const std::size_t size = lineSize(line);
      end = at[last] + size;
      line += size + 1;
      ++last;
    }
    bytes.resize(static_cast<std::size_t>(end - at[first]));
    int error = 0;
    if (htr_internal::readAt(area->source.fd(), bytes.data(), bytes.size(), at[first], &error) !=
        bytes.size())
      return false;
    for (std::size_t k = first; k < last; ++k) {
      const std::size_t size = lineSize(kept);
      if (std::memcmp(bytes.data() + (at[k] - at[first]), kept, size) != 0) return false;
      kept += size + 1;
    }
    first = last;
  }
  return true;
}

namespace {

// The scan of area->source, read in chunks of `chunkBytes` bytes on
// `threads` threads (also on one), up to the size it had when opened.
template <typename Notes>
int scanFile(WorkArea* area, Notes* notes, int threads, std::size_t chunkBytes) {
  resetScanResults(area);
  area->text.clear();
  area->textLines.clear();
  const std::uint64_t size = area->source.size();
  // Room for the lines kept, set once, so that what points into the text never moves.
  area->text.reserve(size + 2 < KEPT_TEXT_BYTES ? static_cast<std::size_t>(size) + 2
                                                : KEPT_TEXT_BYTES);
  const std::uint64_t chunks = (size + chunkBytes - 1) / chunkBytes;
  if (chunks > static_cast<std::uint64_t>(INT_MAX)) throw std::bad_alloc();
  ScanState state;
  state.streamed = true;
  state.firstWordPending = true;
  ChunkPipeline pipeline;
  pipeline.source = &area->source;
  pipeline.chunkBytes = chunkBytes;
  pipeline.count = static_cast<int>(chunks);
  long long line = 1;
  TextEnd end;
  const bool newLine = runChunks(area, &state, notes, &pipeline, threads, &line, &end);
  endRow(area, &state, notes, !newLine);
  const int lastLine = line < INT_MAX ? static_cast<int>(line) : INT_MAX;
  const bool lineEndAtEnd = end.bytes > 0 && (end.last == '\n' || end.last == '\r');
  notes->finish(end.bytes == 0 ? 0 : lastLine - (lineEndAtEnd ? 1 : 0), lastLine, end.nul);
  area->captureBytes = static_cast<std::size_t>(end.bytes);
  area->cutAtNul = end.nul;
  area->readError = end.error;
  // Rows left in the file are compared when they are read back (htr_rows.h); the lines the
  // text keeps (the header, the names, rows read word by word) never are, so a change to
  // one after its chunk was read is looked for here: the capture changed during the scan.
  if (area->readError == 0 && !keptLinesUnchanged(area, state.keptAt)) area->readError = EIO;
  return static_cast<int>(area->segments.size());
}

}  // namespace

int scanFileInChunks(WorkArea* area, HtrScanNotes* notes, int threads, std::size_t chunkBytes) {
  if (!notes) {
    NoScanNotes none;
    return scanFile(area, &none, threads, chunkBytes);
  }
  *notes = HtrScanNotes{};
  NotesRecorder recorder(notes);
  return scanFile(area, &recorder, threads, chunkBytes);
}

}  // namespace pellmora::htr_internal

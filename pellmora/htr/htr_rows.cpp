#include "pellmora/htr/htr_rows.h"

#include <cerrno>
#include <cstring>

#include "pellmora/htr/htr_content_hash.h"
#include "pellmora/htr/internal/file_reads.h"
#include "pellmora/htr/internal/line_records.h"

namespace pellmora {
namespace {

using htr_internal::ChunkRecords;
using htr_internal::LineRecord;

// The capture's bytes are read again a block at a time, cut after a line feed.
constexpr std::size_t ROW_BLOCK_BYTES = std::size_t{1} << 20;

// What a caller asked of one piece: rows skip .. skip + take - 1 of it.
struct PieceWant {
  std::size_t skip = 0;
  std::size_t take = 0;
  bool lines = false;
};

// Reads a piece the scan left in the file again, by the scan's own reading of
// lines (line_records.h), into out's buffers. The piece's lines must read as
// they did: plain data lines giving the rows it counted, the last and highest
// frames it saw, each row's words the bytes it hashed; otherwise the capture
// changed, and the result is EIO.
int readLeftPiece(const WorkArea* area, const RowPiece& piece, const PieceWant& want,
                  HtrRows* out) {
  std::vector<char>& bytes = out->byteBuffer;
  ChunkRecords chunk;
  std::uint64_t at = piece.begin;
  long long line = piece.firstLine;
  std::size_t rows = 0;  // rows of the piece read so far
  int highest = -1;
  int last = -1;
  std::uint64_t hash = HTR_HASH_SEED;
  std::size_t block = ROW_BLOCK_BYTES;
  while (at < piece.end) {
    const std::uint64_t left = piece.end - at;
    const std::size_t size = left < block ? static_cast<std::size_t>(left) : block;
    if (bytes.size() < size) bytes.resize(size);
    int error = 0;
    const std::size_t got = htr_internal::readAt(area->source.fd(), bytes.data(), size, at, &error);
    if (got < size) return error != 0 ? error : EIO;
    std::size_t used = size;
    if (size < left) {
      // Up to the block's last line feed; a line longer than the block doubles it.
      std::size_t feed = size;
      while (feed > 0 && bytes[feed - 1] != '\n') --feed;
      if (feed == 0) {
        block *= 2;
        continue;
      }
      used = feed;
    }
    if (std::memchr(bytes.data(), '\0', used)) return EIO;
    chunk.begin = bytes.data();
    chunk.end = bytes.data() + used;
    chunk.afterLineEnd = true;  // every line of a piece starts a line of the capture
    chunk.lines.clear();
    // Lines are counted only when asked for.
    if (want.lines) {
      htr_internal::readChunk<true, true, true>(&chunk);
    } else {
      htr_internal::readChunk<false, true, true>(&chunk);
    }
    for (const LineRecord& record : chunk.lines) {
      if (!record.plain || !record.newLine) return EIO;
      const int frame = record.row.frameIndex;
      if (record.words < 2 || frame < area->frameBase || frame > MAX_FRAME_NUMBER) continue;
      const int frameIndex = frame - area->frameBase;
      hash = htrHashWord(hash, record.hash);
      if (frameIndex > highest) highest = frameIndex;
      last = frameIndex;
      if (rows >= want.skip && rows - want.skip < want.take) {
        out->rowBuffer.push_back(record.row);
        out->rowBuffer.back().frameIndex = frameIndex;
        if (want.lines) {
          const long long rowLine = line + record.line - 1;
          out->lineBuffer.push_back(rowLine < INT32_MAX ? static_cast<std::int32_t>(rowLine)
                                                        : INT32_MAX);
        }
      }
      ++rows;
    }
    line += chunk.lineEnds;
    at += used;
  }
  if (rows != piece.rowCount || highest != piece.highestFrame || last != piece.lastFrame ||
      hash != piece.contentHash)
    return EIO;
  return 0;
}

}  // namespace

RowSource::RowSource(const WorkArea* area, int segment) : area_(area), segment_(segment) {
  if (segment >= 0 && static_cast<std::size_t>(segment) < area->segments.size())
    track_ = &area->segments[static_cast<std::size_t>(segment)];
}

int RowSource::frameSpan(std::size_t first, std::size_t count) const {
  if (!track_) return 0;
  const SegmentTrack& track = *track_;
  int span = 0;
  if (track.pieces.empty()) {
    const std::size_t end = first + count < track.rows.size() ? first + count : track.rows.size();
    for (std::size_t r = first; r < end; ++r) {
      if (track.rows[r].frameIndex >= span) span = track.rows[r].frameIndex + 1;
    }
    return span;
  }
  for (const RowPiece& piece : track.pieces) {
    if (piece.firstRow < first || piece.firstRow >= first + count) continue;
    if (piece.rowCount > 0 && piece.highestFrame >= span) span = piece.highestFrame + 1;
  }
  return span;
}

int htrReadRows(const WorkArea* area, const HtrScanNotes* notes, int segment, std::size_t firstRow,
                std::size_t count, HtrRows* out) {
  return RowSource(area, segment).read(notes, firstRow, count, out);
}

int RowSource::read(const HtrScanNotes* notes, std::size_t firstRow, std::size_t count,
                    HtrRows* out) const {
  out->rows = nullptr;
  out->lines = nullptr;
  out->count = 0;
  if (!track_) return 0;
  const WorkArea* area = area_;
  const int segment = segment_;
  const SegmentTrack& track = *track_;
  const std::size_t total = htrRowCount(track);
  if (firstRow >= total) return 0;
  if (count > total - firstRow) count = total - firstRow;
  const std::vector<std::int32_t>* lines =
      notes && static_cast<std::size_t>(segment) < notes->tracks.size()
          ? &notes->tracks[static_cast<std::size_t>(segment)].rowLines
          : nullptr;
  if (area->frameLines.read && !track.pieces.empty()) {
    if (!area->source.open()) return EBADF;
    return area->frameLines.read(*area, segment, firstRow, count, lines != nullptr, out);
  }
  if (track.pieces.empty()) {
    out->rows = track.rows.data() + firstRow;
    if (lines && lines->size() >= firstRow + count) out->lines = lines->data() + firstRow;
    out->count = count;
    return 0;
  }
  out->rowBuffer.clear();
  out->lineBuffer.clear();
  out->rowBuffer.reserve(count);
  if (lines) out->lineBuffer.reserve(count);
  for (const RowPiece& piece : track.pieces) {
    const std::size_t pieceEnd = piece.firstRow + piece.rowCount;
    if (pieceEnd <= firstRow || piece.rowCount == 0) continue;
    if (piece.firstRow >= firstRow + count) break;
    PieceWant want;
    want.skip = firstRow > piece.firstRow ? firstRow - piece.firstRow : 0;
    const std::size_t stop = firstRow + count < pieceEnd ? firstRow + count : pieceEnd;
    want.take = stop - piece.firstRow - want.skip;
    want.lines = lines != nullptr;
    if (piece.kept) {
      const std::size_t from = static_cast<std::size_t>(piece.begin) + want.skip;
      if (from + want.take > track.rows.size()) return EIO;
      const FrameRow* kept = track.rows.data() + from;
      out->rowBuffer.insert(out->rowBuffer.end(), kept, kept + want.take);
      if (lines) {
        if (from + want.take > lines->size()) return EIO;
        const std::int32_t* keptLines = lines->data() + from;
        out->lineBuffer.insert(out->lineBuffer.end(), keptLines, keptLines + want.take);
      }
      continue;
    }
    if (!area->source.open()) return EBADF;
    const int error = readLeftPiece(area, piece, want, out);
    if (error != 0) return error;
  }
  if (out->rowBuffer.size() != count) return EIO;
  out->rows = out->rowBuffer.data();
  out->lines = lines ? out->lineBuffer.data() : nullptr;
  out->count = count;
  return 0;
}

}  // namespace pellmora

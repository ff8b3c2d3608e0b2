#pragma once

// Reading a scan's chunks: where the chunks of a text in memory end, how a chunk of the
// open file is read (htr_chunk_read.cpp), and the pipeline that reads them on the
// threads while one of them applies each, in text order, as soon as it is read.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include "pellmora/htr/internal/line_records.h"
#include "pellmora/htr/internal/notes_recorder.h"
#include "pellmora/htr/internal/scan_apply.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/parallel/parallel.h"

namespace pellmora::htr_internal {

// The chunks of a text: each ends right after a line feed (so neither a line
// nor a CR LF pair is ever split) or at the text's end.
std::vector<const char*> chunkEnds(const char* begin, const char* end, std::size_t chunkBytes);

// Reads chunk c of the open file into `chunk`: the bytes from right after the
// first line feed at or after c * chunkBytes (from the start for chunk 0) up
// to right after the first one at or after (c + 1) * chunkBytes, or the end:
// the same cut the text in memory gets, so no line is ever split. A chunk
// whose first chunkBytes hold no line feed is empty (the chunk before reads
// on over them). A NUL, or a read that fails or comes short, ends the text.
void readFileChunk(ChunkRecords* chunk, const HtrSource& source, int c, std::size_t chunkBytes);

// What the threads of one chunked scan share. Chunk c is read into slot
// c % slots.size() once chunk c - slots.size() has been applied, by a reader
// or, when none has claimed it yet, by the applier itself, so no thread ever
// waits for a chunk nobody reads.
struct ChunkPipeline {
  enum class State : std::uint8_t { UNCLAIMED, READING, READ, FAILED };
  std::vector<const char*> ends;  // the text in memory: where each chunk ends
  const char* begin = nullptr;
  const HtrSource* source = nullptr;  // the open file, read chunk by chunk
  std::size_t chunkBytes = 0;
  int count = 0;  // chunks
  std::vector<ChunkRecords> slots;
  std::mutex lock;
  std::condition_variable changed;
  // Under `lock`:
  std::vector<State> states;
  int nextToRead = 0;
  int applied = 0;  // chunks applied so far
  bool aborted = false;

  // Reads chunk c into its slot, unless someone else claimed it.
  template <bool NOTED>
  void read(int c) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (states[static_cast<std::size_t>(c)] != State::UNCLAIMED) return;
      states[static_cast<std::size_t>(c)] = State::READING;
    }
    ChunkRecords& chunk = slots[static_cast<std::size_t>(c) % slots.size()];
    chunk.afterLineEnd = c != 0;
    chunk.lines.clear();
    try {
      if (source) {
        readFileChunk(&chunk, *source, c, chunkBytes);
        readChunk<NOTED, false, true>(&chunk);
      } else {
        chunk.begin = c == 0 ? begin : ends[static_cast<std::size_t>(c) - 1];
        chunk.end = ends[static_cast<std::size_t>(c)];
        readChunk<NOTED>(&chunk);
      }
    } catch (...) {
      finish(c, State::FAILED);
      throw;
    }
    finish(c, State::READ);
  }
  void finish(int c, State state) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      states[static_cast<std::size_t>(c)] = state;
      if (state == State::FAILED) aborted = true;
    }
    changed.notify_all();
  }
  void abort() {
    {
      const std::lock_guard<std::mutex> hold(lock);
      aborted = true;
    }
    changed.notify_all();
  }

  // A reader: takes chunks in order, each once its slot is free.
  template <bool NOTED>
  void readAll() {
    const int slotCount = static_cast<int>(slots.size());
    for (;;) {
      int c = 0;
      {
        std::unique_lock<std::mutex> hold(lock);
        c = nextToRead++;
        if (c >= count) return;
        changed.wait(hold, [&] { return aborted || c < applied + slotCount; });
        if (aborted) return;
      }
      read<NOTED>(c);
    }
  }

  // Waits until chunk c is read, reading meanwhile what nobody has claimed of
  // the chunks whose slots are free (c first); false when its reader failed.
  template <bool NOTED>
  bool await(int c) {
    const int slotCount = static_cast<int>(slots.size());
    const std::size_t at = static_cast<std::size_t>(c);
    for (;;) {
      int unclaimed = -1;
      {
        std::unique_lock<std::mutex> hold(lock);
        if (states[at] == State::READ) return true;
        if (states[at] == State::FAILED) return false;
        for (int k = c; k < count && k < c + slotCount; ++k) {
          if (states[static_cast<std::size_t>(k)] == State::UNCLAIMED) {
            unclaimed = k;
            break;
          }
        }
        if (unclaimed < 0) {
          changed.wait(hold);
          continue;
        }
      }
      read<NOTED>(unclaimed);
    }
  }

  void markApplied(int done) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      applied = done;
    }
    changed.notify_all();
  }
};

// Where a chunked scan's text ended: after which byte, and what ended it.
struct TextEnd {
  std::uint64_t bytes = 0;  // the text's length
  char last = 0;            // its last byte
  bool nul = false;
  int error = 0;
};

// Runs `pipeline`'s chunks: read on the threads, applied in text order by one
// of them as soon as each is read, up to a chunk that ends the text. `line`
// is the line the first chunk starts on, and ends as the line the text ends
// on. Returns whether a line end lies after the last word.
template <typename Notes>
bool runChunks(WorkArea* area, ScanState* state, Notes* notes, ChunkPipeline* pipeline, int threads,
               long long* line, TextEnd* textEnd) {
  constexpr bool NOTED = !std::is_same_v<Notes, NoScanNotes>;
  pipeline->slots.resize(static_cast<std::size_t>(threads) * 2);
  pipeline->states.assign(static_cast<std::size_t>(pipeline->count),
                          ChunkPipeline::State::UNCLAIMED);
  bool endNewLine = false;
  const auto apply = [&] {
    for (int c = 0; c < pipeline->count; ++c) {
      if (!pipeline->await<NOTED>(c)) return;
      const ChunkRecords& chunk =
          pipeline->slots[static_cast<std::size_t>(c) % pipeline->slots.size()];
      applyChunk(area, state, notes, chunk, *line);
      *line += chunk.lineEnds;
      endNewLine = !chunk.lines.empty() ? chunk.endNewLine : endNewLine || chunk.endNewLine;
      if (chunk.end > chunk.begin) {
        textEnd->bytes = chunk.offset + static_cast<std::uint64_t>(chunk.end - chunk.begin);
        textEnd->last = chunk.end[-1];
      }
      // Once marked applied, the slot is another chunk's to fill.
      const bool ends = chunk.endsText;
      if (ends) {
        textEnd->nul = chunk.nul;
        textEnd->error = chunk.error;
      }
      pipeline->markApplied(c + 1);
      if (ends) {
        pipeline->abort();  // the readers of the chunks after it stop
        return;
      }
    }
  };
  // Job 0 applies, the others read; threads that cannot start leave their jobs to the rest.
  runParallel(threads, threads, [&](int /*worker*/, int job) {
    if (job != 0) {
      pipeline->readAll<NOTED>();
      return;
    }
    try {
      apply();
    } catch (...) {
      pipeline->abort();
      throw;
    }
  });
  return endNewLine;
}

}  // namespace pellmora::htr_internal

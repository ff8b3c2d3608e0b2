// The HTR scan of a capture held in memory, in bytes of capture text per
// second, for the typical, the largest and the long capture; and reading the
// capture from a file (in the page cache) and scanning it, against the
// plainest word loop over the same file, std::ifstream >> std::string. And the
// content hash: the host's whole-file read before and after a run, and the hash alone.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/capture_gen.h"
#include "pellmora/htr/htr_chunks.h"
#include "pellmora/htr/htr_content_hash.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/parallel/parallel.h"

namespace {

// Captures are generated once per process and shared by every run.
const std::vector<char>& captureText(long frames, long segments) {
  static std::map<std::pair<long, long>, std::vector<char>> cache;
  std::vector<char>& text = cache[{frames, segments}];
  if (text.empty()) {
    pellmora::bench::CaptureOptions opt;
    opt.frames = frames;
    opt.segments = segments;
    std::string s = pellmora::bench::makeCapture(&opt);
    text.assign(s.begin(), s.end());
  }
  return text;
}

// The area is reused across iterations as a run would use a fresh one: the
// scan resets its results (and frees the row logs) before it starts.
void BM_HtrScan(benchmark::State& state) {
  const std::vector<char>& text = captureText(state.range(0), state.range(1));
  auto area = std::make_unique<pellmora::WorkArea>();
  area->text.assign(text.begin(), text.end());
  int sections = 0;
  for ([[maybe_unused]] auto _ : state) {
    sections = pellmora::htrScan(area.get(), static_cast<int>(state.range(2)));
    benchmark::DoNotOptimize(area->segments.data());
  }
  if (sections != state.range(1)) {
    state.SkipWithError("the scan did not match every segment section");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HtrScan)
    ->ArgNames({"frames", "segments", "threads"})
    ->Args({120, 18, 1})
    ->Args({3000, 200, 1})
    ->Args({3000, 200, 2})
    ->Args({3000, 200, 4})
    ->Args({3000, 200, 8})
    ->Args({20000, 60, 1})
    ->Args({20000, 60, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The capture as a file, written once per process and removed at its end.
class CaptureFile {
 public:
  CaptureFile(long frames, long segments) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/pellmora-bench-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) {
      path_.clear();
      return;
    }
    const std::vector<char>& text = captureText(frames, segments);
    size_ = text.size();
    std::size_t done = 0;
    while (done < size_) {
      const ssize_t n = ::write(fd, text.data() + done, size_ - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 || done != size_) path_.clear();
  }
  ~CaptureFile() {
    if (!path_.empty()) (void)std::remove(path_.c_str());  // a leftover in /tmp harms nothing
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;
  const std::string& path() const {
    return path_;
  }
  std::size_t size() const {
    return size_;
  }

 private:
  std::string path_;
  std::size_t size_ = 0;
};

const CaptureFile& captureFile(long frames, long segments) {
  static std::map<std::pair<long, long>, std::unique_ptr<CaptureFile>> files;
  std::unique_ptr<CaptureFile>& file = files[{frames, segments}];
  if (!file) file = std::make_unique<CaptureFile>(frames, segments);
  return *file;
}

// What a run does with the picked file: read it once, scan it.
void BM_HtrLoadScan(benchmark::State& state) {
  const CaptureFile& file = captureFile(state.range(0), state.range(1));
  if (file.path().empty()) {
    state.SkipWithError("cannot write the capture file");
    return;
  }
  int sections = 0;
  for ([[maybe_unused]] auto _ : state) {
    auto area = std::make_unique<pellmora::WorkArea>();
    pellmora::htrLoadFile(area.get(), file.path().c_str(), nullptr,
                          static_cast<int>(state.range(2)));
    sections = pellmora::htrScan(area.get(), static_cast<int>(state.range(2)));
    benchmark::DoNotOptimize(area->segments.data());
  }
  if (sections != state.range(1)) {
    state.SkipWithError("the scan did not match every segment section");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_HtrLoadScan)
    ->ArgNames({"frames", "segments", "threads"})
    ->Args({3000, 200, 1})
    ->Args({3000, 200, 2})
    ->Args({3000, 200, 4})
    ->Args({3000, 200, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same from the open file, as a capture from 1 MiB on is read: the scan
// reads it in chunks and leaves the rows in it, then every take's rows are
// read back on the threads, as the conversion and the check read them.
void BM_HtrFileScan(benchmark::State& state) {
  const CaptureFile& file = captureFile(state.range(0), state.range(1));
  if (file.path().empty()) {
    state.SkipWithError("cannot write the capture file");
    return;
  }
  const int threads = static_cast<int>(state.range(2));
  int sections = 0;
  std::atomic<int> failed{0};
  std::vector<pellmora::HtrRows> rows(static_cast<std::size_t>(threads));
  for ([[maybe_unused]] auto _ : state) {
    auto area = std::make_unique<pellmora::WorkArea>();
    pellmora::htrOpenInChunks(area.get(), file.path().c_str(), nullptr, threads, 1);
    sections = pellmora::htrScan(area.get(), threads);
    std::vector<pellmora::HtrTake> takes;
    pellmora::htrTakes(area.get(), sections, 0, &takes);
    pellmora::runParallel(static_cast<int>(takes.size()), threads, [&](int worker, int t) {
      pellmora::HtrRows& buffer = rows[static_cast<std::size_t>(worker)];
      if (pellmora::htrReadTakeRows(area.get(), nullptr, takes[static_cast<std::size_t>(t)],
                                    &buffer) != 0)
        failed.store(1);
      benchmark::DoNotOptimize(buffer.rows);
    });
  }
  if (sections != state.range(1) || failed.load() != 0) {
    state.SkipWithError(
        "the scan did not match every segment section, or a take did not read back");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_HtrFileScan)
    ->ArgNames({"frames", "segments", "threads"})
    ->Args({3000, 200, 1})
    ->Args({3000, 200, 2})
    ->Args({3000, 200, 4})
    ->Args({3000, 200, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The host's extra read of a regular capture, done once as it opens it and once after the
// run: every byte read with pread in 1 MiB pieces (from the page cache) and hashed.
void BM_CaptureFileHash(benchmark::State& state) {
  const CaptureFile& file = captureFile(state.range(0), state.range(1));
  const int fd = file.path().empty() ? -1 : ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open the capture file");
    return;
  }
  std::uint64_t hash = 0;
  bool read = true;
  for ([[maybe_unused]] auto _ : state) {
    read = pellmora::htrHashOpenFile(fd, &hash) && read;
    benchmark::DoNotOptimize(hash);
  }
  ::close(fd);
  if (!read) state.SkipWithError("a read of the capture failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_CaptureFileHash)
    ->ArgNames({"frames", "segments"})
    ->Args({3000, 200})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The hash alone over the capture's text in memory: in one stretch (the whole-file hash's
// way), and a row at a time, word by word, as the scan from the file hashes each row it
// leaves there (the words found beforehand, untimed).
void BM_ContentHash(benchmark::State& state) {
  const std::vector<char>& text = captureText(state.range(0), state.range(1));
  const bool rows = state.range(2) != 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> words;  // start, length; 0, 0 ends a row
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '\n') words.emplace_back(0, 0);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
           text[end] != '\r')
      ++end;
    words.emplace_back(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end - at));
    at = end;
  }
  for ([[maybe_unused]] auto _ : state) {
    std::uint64_t hash = pellmora::HTR_HASH_SEED;
    if (rows) {
      pellmora::RowHash row;
      for (const auto& [at, size] : words) {
        if (size == 0) {
          hash = pellmora::htrHashWord(hash, pellmora::htrRowHashEnd(row));
          row = pellmora::RowHash{};
          continue;
        }
        pellmora::htrRowHashAdd(&row, text.data() + at, size, text.size() - at);
      }
    } else {
      hash = pellmora::htrHashBytes(hash, text.data(), text.size());
    }
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ContentHash)
    ->ArgNames({"frames", "segments", "rows"})
    ->Args({3000, 200, 0})
    ->Args({3000, 200, 1})
    ->Unit(benchmark::kMillisecond);

// The naive word loop the scan is compared with: every word of the file
// into a std::string, nothing interpreted.
void BM_NaiveWordLoop(benchmark::State& state) {
  const CaptureFile& file = captureFile(state.range(0), state.range(1));
  if (file.path().empty()) {
    state.SkipWithError("cannot write the capture file");
    return;
  }
  std::size_t words = 0;
  for ([[maybe_unused]] auto _ : state) {
    std::ifstream in(file.path());
    std::string word;
    words = 0;
    while (in >> word) ++words;
    benchmark::DoNotOptimize(words);
  }
  if (words == 0) state.SkipWithError("the word loop read no word");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_NaiveWordLoop)
    ->ArgNames({"frames", "segments"})
    ->Args({3000, 200})
    ->Unit(benchmark::kMillisecond);

}  // namespace

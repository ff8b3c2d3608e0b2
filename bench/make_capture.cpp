// pellmora-make-capture: writes a synthetic HTR capture for the benchmarks.
//
// Every channel is a sum of three slow sines whose amplitudes, frequencies and
// phases come from a seeded generator, so a seed gives the same bytes on
// every machine (see capture_gen.h for the layout).

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bench/capture_gen.h"

namespace {

[[noreturn]] void usage() {
  std::fputs(
      "usage: pellmora-make-capture [--frames F] [--segments S] [--seed N]\n"
      "                             [--decimals D] [--first-frame B] [--bvh] [-o FILE]\n"
      "Writes a synthetic HTR capture (default 120 frames x 18 segments, seed 1,\n"
      "4 decimals, frames from 0) to FILE or standard output; with --bvh the same\n"
      "motion as a BVH capture.\n",
      stderr);
  std::exit(2);
}

// The whole argument must be one decimal number within lo to hi: "12x" fails because parsing stops
// before the x, and an empty string, a leading plus sign or an overflowing value fails too. On
// failure *out keeps its old value.
bool parseLong(const char* text, long lo, long hi, long* out) {
  std::string_view s(text);
  long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) {
    return false;
  }
  *out = v;
  return true;
}

// Carries the output through the writer's untyped context pointer; failed is only ever set, so one
// short write marks the whole run as failed.
struct FileSink {
  std::FILE* file;
  bool failed;
};

void writePiece(void* context, std::string_view piece) {
  auto* sink = static_cast<FileSink*>(context);
  if (std::fwrite(piece.data(), 1, piece.size(), sink->file) != piece.size()) {
    sink->failed = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  pellmora::bench::CaptureOptions opt;
  const char* outPath = nullptr;
  for (int a = 1; a < argc; ++a) {
    std::string_view arg(argv[a]);
    if (arg == "--bvh") {
      opt.bvh = true;
      continue;
    }
    // Every option but --bvh takes a value, so a last argument without one ends in usage, known or
    // not.
    if (a + 1 >= argc) {
      usage();
    }
    const char* value = argv[++a];
    long v = 0;
    // A bad value makes its branch false and no later name matches, so "--decimals 18" falls
    // through to usage and exits with 2.
    if (arg == "--frames" && parseLong(value, 0, 10000000, &v)) {
      opt.frames = v;
    } else if (arg == "--segments" && parseLong(value, 1, 100000, &v)) {
      opt.segments = v;
    } else if (arg == "--seed" && parseLong(value, 0, 0x7FFFFFFF, &v)) {
      opt.seed = static_cast<std::uint64_t>(v);
    } else if (arg == "--decimals" && parseLong(value, 0, 17, &v)) {
      opt.decimals = static_cast<int>(v);
    } else if (arg == "--first-frame" && parseLong(value, 0, 1, &v)) {
      opt.firstFrame = v;
    } else if (arg == "-o") {
      outPath = value;
    } else {
      usage();
    }
  }
  FileSink sink{outPath ? std::fopen(outPath, "wb") : stdout, false};
  if (!sink.file) {
    std::fprintf(stderr, "pellmora-make-capture: cannot create %s: %s\n", outPath,
                 std::strerror(errno));
    return 1;
  }
  pellmora::bench::writeCapture(&opt, writePiece, &sink);
  // Buffered bytes may fail only when flushed, for instance on a full disk, so success is decided
  // after this step. Standard output is flushed but not closed here.
  if (std::fflush(sink.file) != 0 || (outPath && std::fclose(sink.file) != 0)) {
    sink.failed = true;
  }
  if (sink.failed) {
    std::fprintf(stderr, "pellmora-make-capture: write failed\n");
    return 1;
  }
  return 0;
}

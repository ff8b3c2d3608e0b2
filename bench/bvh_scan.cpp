// pellmora-bvh-scan: the BVH reader over one file on the calling thread, as
// the converter's open step reads it, for timing beside another program.
//
//   pellmora-bvh-scan [--rows] FILE
//
// Reads FILE with bvhReadFile (from the size the HTR scan streams at, its rows
// left in the file); with --rows also reads every joint's rows back, as a
// conversion does. Prints "BYTES SECONDS" of the read to standard output.
// Exits 0, or 1 when the file cannot be read or is refused.

#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>

#include "pellmora/bvh/bvh_reader.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/work_area.h"

int main(int argc, char** argv) {
  bool rows = false;
  int a = 1;
  if (a < argc && std::string_view(argv[a]) == "--rows") {
    rows = true;
    ++a;
  }
  if (a + 1 != argc) {
    std::fputs("usage: pellmora-bvh-scan [--rows] FILE\n", stderr);
    return 2;
  }
  timespec start{}, stop{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  auto area = std::make_unique<pellmora::WorkArea>();
  pellmora::BvhCapture capture;
  if (!pellmora::bvhReadFile(argv[a], area.get(), &capture) || capture.refused) {
    std::fprintf(stderr, "pellmora-bvh-scan: %s does not read as BVH\n", argv[a]);
    return 1;
  }
  if (rows) {
    pellmora::HtrRows read;
    for (std::size_t s = 0; s < area->segments.size(); ++s) {
      const pellmora::RowSource source(area.get(), static_cast<int>(s));
      if (source.read(nullptr, 0, source.count(), &read) != 0) {
        std::fprintf(stderr, "pellmora-bvh-scan: the rows of %s do not read back\n", argv[a]);
        return 1;
      }
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &stop);
  const double seconds = static_cast<double>(stop.tv_sec - start.tv_sec) +
                         static_cast<double>(stop.tv_nsec - start.tv_nsec) * 1e-9;
  std::printf("%zu %.6f\n", area->captureBytes, seconds);
  return 0;
}

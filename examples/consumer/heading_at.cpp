// heading-at: prints a motion file's heading channel at a few times.
//   heading-at FILE.mot [TIME...]
// Without times it samples the channel at its first key, its middle and its last key.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pellmora/envelope/envelope.h"
#include "pellmora/motion/motion_reader.h"
#include "pellmora/rotation/euler.h"

namespace {

// Reads a motion file, evaluates one of its channels at the wanted times and prints each time with
// the value converted from radians to degrees. Time arguments are parsed before the file is read,
// so a malformed one exits with 2 before any result is printed. A file that cannot be read exits
// with 1.
constexpr int HEADING_CHANNEL = 3;

// The whole text must be a number: "1.5s" leaves ptr at the s and is refused.
bool parseTime(const char* text, float* time) {
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, *time);
  return ec == std::errc() && ptr == end;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: heading-at FILE.mot [TIME...]\n");
    return 2;
  }
  std::vector<float> times;
  for (int i = 2; i < argc; ++i) {
    float t;
    if (!parseTime(argv[i], &t)) {
      std::fprintf(stderr, "heading-at: not a time: %s\n", argv[i]);
      return 2;
    }
    times.push_back(t);
  }

  pellmora::MotionFile motion;
  pellmora::MotionReadFailure failure;
  const int status = pellmora::readMotionFile(argv[1], &motion, &failure);
  if (status != pellmora::MOTION_READ_OK) {
    std::fprintf(stderr, "heading-at: %s: %s (line %d)\n", argv[1],
                 pellmora::motionReadStatusText(status), failure.line);
    return 1;
  }

  const pellmora::Envelope* heading = motion.channels[HEADING_CHANNEL];
  // A channel without keys leaves the list empty, so nothing is printed and the exit code is still
  // 0.
  if (times.empty() && heading->keys != nullptr) {
    const pellmora::EnvelopeKey* last = heading->keys;
    while (last->next != nullptr) last = last->next;
    const float first = heading->keys->time;
    // Keys at 1 and 5 give 1, 3 and 5; a single key gives its own time three times.
    times = {first, first + (last->time - first) / 2.0f, last->time};
  }
  for (const float t : times) {
    const float radians = pellmora::evaluateEnvelope(heading, t);
    char text[64];
    char* end = std::to_chars(text, text + 31, t, std::chars_format::fixed, 3).ptr;
    *end++ = ' ';
    // The limit of text + 63 keeps the last byte of the buffer for the NUL.
    end = std::to_chars(end, text + 63, static_cast<double>(radians) * pellmora::RAD_TO_DEG,
                        std::chars_format::fixed, 4)
              .ptr;
    *end = '\0';
    std::printf("%s\n", text);
  }
  pellmora::freeMotionFile(&motion);
  return 0;
}

// Fuzz target: a whole conversion run through the activation and the
// stand-in host's services, over the input as the capture. Every motion file
// the run leaves must read back as nine channel blocks, and nothing else may
// be left in the output directory.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz/envelope_checks.h"
#include "fuzz/fuzz_support.h"
#include "pellmora/convert/activation.h"
#include "pellmora/envelope/envelope_text.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/testing/host_fakes/fake_services.h"

namespace {

using namespace pellmora;
using namespace pellmora::fuzz;

// Key lines a run may write before it is not worth the time: the output
// grows with frames times sections, not with the input, so a few bytes can
// ask for gigabytes. Such inputs are still scanned, just not converted.
constexpr int64_t KEY_BUDGET = 4000;

std::vector<std::string> listDirectory(const std::string& directory);

// The output directory, removed when the fuzzer exits.
struct OutputDirectory {
  std::string path;
  ~OutputDirectory() {
    for (const std::string& name : listDirectory(path)) unlink((path + name).c_str());
    rmdir(path.c_str());
  }
};

std::string makeOutputDirectory() {
  const char* base = access("/dev/shm", W_OK) == 0
                         ? "/dev/shm"
                         : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string pattern = std::string(base) + "/pellmora-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) fail("mkdtemp");
  return pattern + "/";
}

std::vector<std::string> listDirectory(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) fail("opendir");
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  return names;
}

bool readExactLine(std::FILE* file, const char* expected) {
  char line[ENVELOPE_LINE_SIZE];
  return readEnvelopeLine(file, line) && std::strcmp(line, expected) == 0;
}

// The motion file's head, then "Channel c" and one envelope block per channel:
// frameCount keys at 1/25 s steps for channels 0-5, one key of 1 for 6-8. The
// positions read back as the captured translations times 0.0001 to the six
// decimals the file keeps; the angles lie within half a turn.
void checkMotionFile(const std::string& path, const std::vector<HtrFrame>& captured) {
  const int frameCount = static_cast<int>(captured.size());
  std::FILE* file = std::fopen(path.c_str(), "r");
  check(file != nullptr, "motion file opens");
  check(readExactLine(file, "QXMO\n") && readExactLine(file, "3\n") && readExactLine(file, "\n") &&
            readExactLine(file, "NumChannel 9\n"),
        "motion file head");
  for (int channel = 0; channel < 9; ++channel) {
    const std::string head = "Channel " + std::to_string(channel) + "\n";
    check(readExactLine(file, head.c_str()), "channel line");
    Envelope* env = readEnvelopeBlock(file);
    check(env != nullptr, "channel block reads back");
    checkKeyList(env);
    check(env->preBehavior == BEHAVIOR_CONSTANT && env->postBehavior == BEHAVIOR_CONSTANT,
          "constant behaviours");
    if (channel < 6) {
      check(env->keyCount == frameCount, "one key per frame");
      int i = 0;
      for (const EnvelopeKey* k = env->keys; k; k = k->next, ++i) {
        check(k->shape == SHAPE_TCB && k->tension == 0.0f && k->param[0] == 0.0f,
              "key shape 0 with zero parameters");
        const float expected = static_cast<float>(static_cast<double>(i) / KEY_RATE);
        check(std::fabs(k->time - expected) <= expected * 1e-5f, "key time i / 25");
        if (channel < 3) {
          const double position =
              static_cast<double>(captured[static_cast<size_t>(i)].translation[channel]) *
              POSITION_SCALE;
          if (std::isinf(position)) {
            check(k->value == position, "an infinite position stays infinite");
          } else {
            check(std::fabs(k->value - position) <= 5.01e-7 + std::fabs(position) * 1.2e-7,
                  "position to six decimals");
          }
        } else {
          check(std::isnan(k->value) || std::fabs(k->value) <= 3.1416f, "angle within half a turn");
        }
      }
    } else {
      check(env->keyCount == 1 && env->keys->value == 1.0f && env->keys->time == 0.0f,
            "scale channel holds one key of 1");
    }
    freeEnvelope(env);
    check(readExactLine(file, "}\n"), "block closes");
  }
  char rest[ENVELOPE_LINE_SIZE];
  check(!readEnvelopeLine(file, rest) && rest[0] == '\0', "nothing after the last block");
  (void)std::fclose(file);  // read only
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile capture;
  static const OutputDirectory output{makeOutputDirectory()};
  const std::string& outDir = output.path;
  capture.set(data, size);

  // What the run should find: the same scan the converter does.
  WorkArea scan;
  check(htrLoadFile(&scan, capture.path()) == 1, "capture loads");
  const int sections = htrScan(&scan);
  check(sections == static_cast<int>(scan.segments.size()), "one track per matched section");
  const int64_t frames = scan.frameCount;
  if (frames <= MAX_FRAME_NUMBER && static_cast<int64_t>(sections) * (frames + 8) > KEY_BUDGET) {
    return 0;
  }

  check(testing::fakeSetDirectory(outDir.c_str()) == 1 &&
            testing::fakeSetCapture(capture.path()) == 1,
        "session");
  const int result = activateConverter(ACTIVATION_VERSION, testing::fakeLookup, nullptr, nullptr);

  std::set<std::string> expected;
  for (const SegmentTrack& track : scan.segments) {
    std::string path;
    motionFileName("", track.name, &path);
    expected.insert(path);
  }
  const std::vector<std::string> names = listDirectory(outDir);
  if (frames > MAX_FRAME_NUMBER) {
    check(result == ACTIVATION_FAILED && names.empty(), "too many frames: code 3, no files");
  } else {
    // A name too long for the file system fails its file alone.
    bool tooLong = false;
    for (const std::string& name : expected) tooLong = tooLong || name.size() > 255;
    check(result == (tooLong ? ACTIVATION_FAILED : ACTIVATION_OK), "result code");
    for (const std::string& name : names) {
      check(expected.count(name) == 1, "only the expected motion files, no temporaries");
      // The file of a name is the last section's of that name.
      int section = -1;
      for (int u = 0; u < sections; ++u) {
        std::string path;
        motionFileName("", scan.segments[static_cast<size_t>(u)].name, &path);
        if (path == name) section = u;
      }
      std::vector<HtrFrame> captured(static_cast<size_t>(frames));
      htrSegmentFrames(&scan, section, static_cast<int>(frames), captured.data());
      checkMotionFile(outDir + name, captured);
    }
    if (!tooLong) check(names.size() == expected.size(), "one file per distinct name");
  }
  for (const std::string& name : names) unlink((outDir + name).c_str());
  return 0;
}

// Fuzz target: a whole conversion run through the activation and the
// stand-in host's services, over the input as the capture. Every motion file
// the run leaves must read back as nine channel blocks, and nothing else may
// be left in the output directory. The scan must agree with a plain model
// that splits the text into lines first: the same names, the same segments in
// the same order, and each segment's frames from its own sections' rows only.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/envelope_checks.h"
#include "fuzz/fuzz_support.h"
#include "pellmora/check/capture_check.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/envelope/envelope_text.h"
#include "pellmora/htr/htr_numbers.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/module/activation.h"
#include "pellmora/motion/motion_file.h"
#include "pellmora/run/file_check.h"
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

// The model of the rows and sections: words with a mark for the first word of
// each line, then the capture read row by row.
struct ModelWord {
  std::string_view text;
  bool lineStart;
};

std::vector<ModelWord> modelWords(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<ModelWord> words;
  bool lineStart = false;
  std::size_t i = 0;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lineStart = true;
      ++i;
    } else if (isBlank(c)) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    } else {
      std::size_t j = i;
      while (j < text.size() && !isBlank(text[j]) && text[j] != '\n' && text[j] != '\r') ++j;
      words.push_back({text.substr(i, j - i), lineStart});
      lineStart = false;
      i = j;
    }
  }
  return words;
}

// The format's words match in any letter case (writers differ); ASCII only.
bool sameWord(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

struct ModelScan {
  int frameCount = 0;
  std::vector<std::string_view> names;
  std::vector<std::string_view> segments;  // in the order of first sections
  std::vector<std::vector<HtrFrame>> frames;
};

struct ModelRow {
  int segment;
  int frameNumber;
  std::vector<float> values;
};

ModelScan modelScan(std::string_view text) {
  enum class Mode { NONE, BASE, DATA, VALUE_COUNT, VALUE_OTHER };
  const std::vector<ModelWord> words = modelWords(text);
  ModelScan model;
  std::map<std::string_view, int> segmentOf;  // listed names; -1 before their first section
  std::vector<ModelRow> rows;
  std::vector<std::string_view> row;
  Mode mode = Mode::NONE;
  int segment = -1;
  int frameBase = -1;
  const auto finishRow = [&]() {
    if (mode == Mode::BASE && !row.empty() && segmentOf.emplace(row[0], -1).second)
      model.names.push_back(row[0]);
    if (mode == Mode::DATA && !row.empty()) {
      const int frame = htrIntegerValue(row[0]);
      if (frameBase < 0) frameBase = frame == 0 ? 0 : 1;
      if (row.size() >= 2 && frame >= frameBase && frame <= MAX_FRAME_NUMBER) {
        ModelRow stored{segment, frame - frameBase, {}};
        for (std::size_t v = 1; v < row.size() && v <= ROW_VALUES; ++v)
          stored.values.push_back(htrRealValue(row[v]));
        rows.push_back(stored);
      }
    }
    row.clear();
  };
  for (std::size_t w = 1; w < words.size(); ++w) {
    const std::string_view word = words[w].text;
    if (words[w].lineStart) finishRow();
    if (word.size() >= 2 && word.front() == '[' && word.back() == ']') {
      finishRow();
      const auto listed = segmentOf.find(word.substr(1, word.size() - 2));
      if (sameWord(word, "[BasePosition]")) {
        mode = Mode::BASE;
      } else if (listed != segmentOf.end()) {
        if (listed->second < 0) {
          listed->second = static_cast<int>(model.segments.size());
          model.segments.push_back(listed->first);
        }
        segment = listed->second;
        mode = Mode::DATA;
      } else {
        mode = Mode::NONE;
      }
    } else if (sameWord(word, "NumFrames") || sameWord(word, "EulerRotationOrder") ||
               sameWord(word, "RotationUnits")) {
      finishRow();
      mode = sameWord(word, "NumFrames") ? Mode::VALUE_COUNT : Mode::VALUE_OTHER;
    } else if (mode == Mode::VALUE_COUNT || mode == Mode::VALUE_OTHER) {
      if (mode == Mode::VALUE_COUNT) model.frameCount = std::max(htrIntegerValue(word), 0);
      mode = Mode::NONE;
    } else if (mode == Mode::BASE || mode == Mode::DATA) {
      row.push_back(word);
    }
  }
  finishRow();
  const int frames = model.frameCount <= MAX_FRAME_NUMBER ? model.frameCount : 0;
  model.frames.assign(model.segments.size(), std::vector<HtrFrame>(static_cast<size_t>(frames)));
  for (const ModelRow& r : rows) {
    if (r.frameNumber >= frames) continue;
    HtrFrame& frame =
        model.frames[static_cast<size_t>(r.segment)][static_cast<size_t>(r.frameNumber)];
    for (std::size_t v = 0; v < r.values.size(); ++v)
      (v < 3 ? frame.translation[v] : frame.rotation[v - 3]) = r.values[v];
  }
  return model;
}

bool sameBits(const std::vector<HtrFrame>& a, const std::vector<HtrFrame>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(HtrFrame)) == 0);
}

// The scan against the model: names, segments and every segment's frames.
void checkAgainstModel(const WorkArea& scan, const uint8_t* data, size_t size) {
  const ModelScan model = modelScan(std::string_view(reinterpret_cast<const char*>(data), size));
  check(scan.frameCount == model.frameCount, "frame count as the model reads it");
  check(scan.segmentNames == model.names, "listed names as the model reads them");
  check(scan.segments.size() == model.segments.size(),
        "one segment per listed name with a section");
  for (std::size_t u = 0; u < model.segments.size(); ++u) {
    check(scan.segments[u].name == model.segments[u], "segments in the order of first sections");
    std::vector<HtrFrame> frames(model.frames[u].size());
    htrSegmentFrames(&scan, static_cast<int>(u), static_cast<int>(frames.size()), frames.data());
    check(sameBits(frames, model.frames[u]), "a segment's frames come from its own rows only");
  }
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
  check(sections == static_cast<int>(scan.segments.size()), "one track per segment with a section");
  if (static_cast<int64_t>(sections) * std::min<int64_t>(scan.frameCount, MAX_FRAME_NUMBER) <=
      int64_t{1} << 20) {
    checkAgainstModel(scan, data, size);
  }
  const int64_t frames = scan.frameCount;
  // Every take of a segment writes a file of up to `frames` keys.
  std::vector<HtrTake> units;
  htrTakes(&scan, sections, 0, &units);
  const auto files = static_cast<int64_t>(units.size());
  if (frames <= MAX_FRAME_NUMBER && files * (frames + 8) > KEY_BUDGET) {
    return 0;
  }

  // The capture check reads the capture as the run does.
  CaptureReport report;
  check(checkCaptureFile(capture.path(), &report, nullptr) == 1, "the check reads the capture");
  check(report.numFrames == scan.frameCount && report.frameBase == scan.frameBase,
        "the check's frame count and base are the scan's");
  check(report.segments.size() == scan.segments.size(), "the check's segments are the scan's");
  for (std::size_t u = 0; u < report.segments.size(); ++u) {
    std::string path;
    motionFileName("", scan.segments[u].name, &path);
    check(report.segments[u].name == scan.segments[u].name && report.segments[u].fileName == path &&
              report.segments[u].rows == static_cast<long long>(scan.segments[u].rows.size()),
          "each segment's name, file and rows as the scan has them");
  }
  bool notHtr = false;
  for (const CaptureFinding& finding : report.findings) {
    check(!finding.code.empty() && !finding.message.empty() &&
              finding.message.find('\n') == std::string::npos && finding.line >= 0 &&
              finding.count >= 0,
          "a finding has a code and a one-line message");
    notHtr = notHtr || finding.code == "not-htr";
  }
  check(notHtr == (scan.segments.empty() || scan.segmentNames.empty()),
        "not-htr exactly when no motion file can be written");

  check(testing::fakeSetDirectory(outDir.c_str()) == 1 &&
            testing::fakeSetCapture(capture.path()) == 1,
        "session");
  const int result = activateConverter(ACTIVATION_VERSION, testing::fakeLookup, nullptr, nullptr);

  // Every take of every segment, as the conversion plans them (one take: the segments).
  CaptureFilePlan filePlan;
  captureFilePlan(&scan, sections, "", nullptr, &filePlan);
  std::set<std::string> expected;
  for (const MotionPlannedFile& file : filePlan.plan.files) expected.insert(file.name);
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
      // The file of a name is the last take's of that name, its own rows and frames only.
      const HtrTake* take = nullptr;
      for (const MotionPlannedFile& file : filePlan.plan.files) {
        if (file.name == name) take = &filePlan.takes[static_cast<size_t>(file.section)];
      }
      if (take == nullptr) continue;  // said by the check above
      std::vector<HtrFrame> captured(static_cast<size_t>(take->frameCount));
      htrReplayRows(scan.segments[static_cast<size_t>(take->segment)].rows.data() + take->firstRow,
                    take->rowCount, take->frameCount, captured.data());
      checkMotionFile(outDir + name, captured);
    }
    if (!tooLong) check(names.size() == expected.size(), "one file per distinct name");
  }
  for (const std::string& name : names) unlink((outDir + name).c_str());
  return 0;
}

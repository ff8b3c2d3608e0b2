#include "pellmora/motion/motion_file.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "pellmora/convert/output_file.h"
#include "pellmora/convert/parallel.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/motion/fixed_format.h"

namespace pellmora {
namespace {

// One output line, built in place.
class LineBuilder {
 public:
  LineBuilder& text(std::string_view s) {
    const std::size_t n = s.size() < room() ? s.size() : room();
    std::memcpy(end_, s.data(), n);
    end_ += n;
    return *this;
  }
  LineBuilder& integer(int value) {
    end_ = std::to_chars(end_, limit(), value).ptr;
    return *this;
  }
  // As "%f": fixed notation, six decimals.
  LineBuilder& fixed(double value) {
    end_ = formatFixed6(end_, limit(), value);
    return *this;
  }
  // As "%g": six significant digits, no trailing zeros.
  LineBuilder& general(double value) {
    end_ = std::to_chars(end_, limit(), value, std::chars_format::general, 6).ptr;
    return *this;
  }
  LineBuilder& bytes(const char* s, std::size_t n) {
    return text(std::string_view(s, n));
  }
  int emit(MotionLineSink sink, void* context) {
    text("\n");
    const int ok = sink(context, buffer_, static_cast<std::size_t>(end_ - buffer_));
    end_ = buffer_;
    return ok;
  }

 private:
  // Room for the longest key line: a float times 0.0001 in fixed notation
  // is at most 35 integer digits.
  static constexpr std::size_t CAPACITY = 192;
  char* limit() {
    return buffer_ + CAPACITY - 1;
  }  // one byte stays for the newline
  std::size_t room() {
    return static_cast<std::size_t>(limit() - end_);
  }
  char buffer_[CAPACITY];
  char* end_ = buffer_;
};

constexpr const char* KEY_TAIL = " 0 0 0 0 0 0 0";

double keyTime(int i) {
  return static_cast<double>(static_cast<float>(static_cast<double>(i) / KEY_RATE));
}

// The key times, the same in all six keyed channels, formatted once per file:
// slot i holds the length of key i's time text and the text. Without memory
// for the table each time is formatted where it is used.
class KeyTimes {
 public:
  explicit KeyTimes(int frameCount)
      : slots_(new (std::nothrow) char[static_cast<std::size_t>(frameCount) * SLOT]) {
    if (!slots_) return;
    for (int i = 0; i < frameCount; ++i) {
      char* slot = &slots_[static_cast<std::size_t>(i) * SLOT];
      char* end =
          std::to_chars(slot + 1, slot + SLOT, keyTime(i), std::chars_format::general, 6).ptr;
      slot[0] = static_cast<char>(end - (slot + 1));
    }
  }
  void append(LineBuilder* line, int i) const {
    if (!slots_) {
      line->general(keyTime(i));
      return;
    }
    const char* slot = &slots_[static_cast<std::size_t>(i) * SLOT];
    line->bytes(slot + 1, static_cast<unsigned char>(slot[0]));
  }

 private:
  // "%g" with six digits is at most 12 characters ("-1.23457e+10").
  static constexpr std::size_t SLOT = 16;
  std::unique_ptr<char[]> slots_;
};

// Channels 0-5: block head, count line, keys, behaviours.
int formatKeyedChannel(const MotionFrame* frames, int frameCount, int channel,
                       const KeyTimes* times, LineBuilder* line, MotionLineSink sink,
                       void* context) {
  if (!line->text("Channel ").integer(channel).emit(sink, context)) return 0;
  if (!line->text("{ Envelope").emit(sink, context)) return 0;
  if (!line->text(channel == 3 ? "   " : "  ").integer(frameCount).emit(sink, context)) return 0;
  for (int i = 0; i < frameCount; ++i) {
    const double value = channel < 3
                             ? static_cast<double>(frames[i].position[channel]) * POSITION_SCALE
                             : static_cast<double>(frames[i].rotation[channel - 3]);
    line->text("  Key ").fixed(value).text(" ");
    times->append(line, i);
    line->text(KEY_TAIL);
    if (!line->emit(sink, context)) return 0;
  }
  if (!line->text("  Behaviors 1 1").emit(sink, context)) return 0;
  return line->text("}").emit(sink, context);
}

// Channels 6-8: a single key of 1 at time 0.
int formatScaleChannel(int channel, LineBuilder* line, MotionLineSink sink, void* context) {
  if (!line->text("Channel ").integer(channel).emit(sink, context)) return 0;
  static constexpr const char* BODY[] = {"{ Envelope", "  1", "  Key 1 0 0 0 0 0 0 0 0",
                                         "  Behaviors 1 1", "}"};
  for (const char* text : BODY) {
    if (!line->text(text).emit(sink, context)) return 0;
  }
  return 1;
}

}  // namespace

int formatMotionFile(const MotionFrame* frames, int frameCount, MotionLineSink sink,
                     void* context) {
  if (frameCount < 0) frameCount = 0;
  LineBuilder line;
  static constexpr const char* HEAD[] = {"QXMO", "3", "", "NumChannel 9"};
  for (const char* text : HEAD) {
    if (!line.text(text).emit(sink, context)) return 0;
  }
  const KeyTimes times(frameCount);
  for (int channel = 0; channel < 6; ++channel) {
    if (!formatKeyedChannel(frames, frameCount, channel, &times, &line, sink, context)) return 0;
  }
  for (int channel = 6; channel < 9; ++channel) {
    if (!formatScaleChannel(channel, &line, sink, context)) return 0;
  }
  return 1;
}

void motionFramesFromCapture(const HtrFrame* captured, int frameCount, int rotationOrder,
                             int rotationUnits, MotionFrame* frames) {
  for (int i = 0; i < frameCount; ++i) {
    const EulerAngles angles = htrEulerAngles(captured[i].rotation, rotationOrder, rotationUnits);
    Quat q;
    eulerToQuat(&angles, &q);
    EulerAngles hpb;
    eulerFromQuat(&q, MOTION_ROTATION_ORDER, &hpb);
    MotionFrame& frame = frames[i];
    for (int a = 0; a < 3; ++a) frame.position[a] = captured[i].translation[a];
    frame.rotation[0] = -hpb.x;
    frame.rotation[1] = hpb.y;
    frame.rotation[2] = -hpb.z;
  }
}

void motionFileName(const char* directory, std::string_view segmentName, std::string* path) {
  path->assign(directory);
  const std::size_t start = path->size();
  path->append(segmentName);
  for (std::size_t i = start; i < path->size(); ++i) {
    char& c = (*path)[i];
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  path->append(".mot");
}

int writeMotionFile(const char* path, const MotionFrame* frames, int frameCount) {
  OutputFile file;
  return outputFileOpen(&file, path) &&
         formatMotionFile(frames, frameCount, outputFileSink, &file) && outputFileCommit(&file);
}

namespace {

// What a worker thread keeps from one segment to the next: the frame tables
// and the output file with its chunk.
struct SegmentWorker {
  std::vector<HtrFrame> captured;
  std::vector<MotionFrame> frames;
  OutputFile file;
};

// Converts matched section `section` and writes its file to `path`.
int writeSegment(const WorkArea* area, int section, int frameCount, const std::string& path,
                 SegmentWorker* worker) {
  worker->captured.resize(static_cast<std::size_t>(frameCount));
  worker->frames.resize(static_cast<std::size_t>(frameCount));
  htrSegmentFrames(area, section, frameCount, worker->captured.data());
  motionFramesFromCapture(worker->captured.data(), frameCount, area->rotationOrder,
                          area->rotationUnits, worker->frames.data());
  OutputFile* file = &worker->file;
  return outputFileOpen(file, path.c_str()) &&
         formatMotionFile(worker->frames.data(), frameCount, outputFileSink, file) &&
         outputFileCommit(file);
}

}  // namespace

int writeMotionFiles(const WorkArea* area, int sectionCount) {
  if (area->frameCount > MAX_FRAME_NUMBER) return 0;
  const int frameCount = area->frameCount < 0 ? 0 : area->frameCount;
  const int sections = sectionCount < static_cast<int>(area->segments.size())
                           ? sectionCount
                           : static_cast<int>(area->segments.size());
  // Sections that share a file name replace each other's file, so only the
  // last of them is written: the files on disk are the same, a capture
  // repeating one header thousands of times costs one file, not thousands,
  // and no two threads ever write the same name.
  std::vector<std::string> paths(static_cast<std::size_t>(sections));
  std::unordered_map<std::string_view, int> lastSection;
  for (int u = 0; u < sections; ++u) {
    const auto s = static_cast<std::size_t>(u);
    motionFileName(area->directory, area->segments[s].name, &paths[s]);
    lastSection[paths[s]] = u;
  }
  std::vector<int> written;  // the sections whose file is written, in order
  for (int u = 0; u < sections; ++u) {
    if (lastSection[paths[static_cast<std::size_t>(u)]] == u) written.push_back(u);
  }
  const int threads = conversionThreadCount();
  std::vector<SegmentWorker> workers(static_cast<std::size_t>(threads));
  // A job that never ran (one before it threw) counts as failed.
  std::vector<char> done(written.size(), 0);
  runParallel(static_cast<int>(written.size()), threads, [&](int worker, int job) {
    const int u = written[static_cast<std::size_t>(job)];
    done[static_cast<std::size_t>(job)] =
        static_cast<char>(writeSegment(area, u, frameCount, paths[static_cast<std::size_t>(u)],
                                       &workers[static_cast<std::size_t>(worker)]));
  });
  for (const char ok : done) {
    if (!ok) return 0;
  }
  return 1;
}

}  // namespace pellmora

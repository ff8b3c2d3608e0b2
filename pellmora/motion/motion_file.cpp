#include "pellmora/motion/motion_file.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>

#include "pellmora/envelope/envelope_text.h"
#include "pellmora/text/line_builder.h"

namespace pellmora {
namespace {

// Room for the longest key line: a float times 0.0001 in fixed notation
// is at most 35 integer digits.
constexpr std::size_t LINE_CAPACITY = 192;
using LineBuilder = text::LineBuilder<LINE_CAPACITY>;

// Hands the line with its newline to the sink and starts the next; 0 when
// the line overflowed or the sink refused it.
int emit(LineBuilder& line, MotionLineSink sink, void* context) {
  line.text("\n");
  const int ok = line.fits() ? sink(context, line.data(), line.size()) : 0;
  line.clear();
  return ok;
}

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

// The behaviours (hold before and after the keys) and the block's close.
int formatBlockEnd(LineBuilder* line, MotionLineSink sink, void* context) {
  line->text(ENVELOPE_INDENT).text(ENVELOPE_BEHAVIORS_WORD).text(" 1 1");
  if (!emit(*line, sink, context)) return 0;
  return emit(line->text(ENVELOPE_BLOCK_CLOSE), sink, context);
}

// Channels 0-5: block head, count line, keys, behaviours.
int formatKeyedChannel(const MotionFrame* frames, int frameCount, int channel,
                       const KeyTimes* times, LineBuilder* line, MotionLineSink sink,
                       void* context) {
  line->text(MOTION_CHANNEL_WORD).text(" ").integer(channel);
  if (!emit(*line, sink, context)) return 0;
  if (!emit(line->text(ENVELOPE_BLOCK_OPEN), sink, context)) return 0;
  line->text(channel == MOTION_HEADING_CHANNEL ? MOTION_HEADING_COUNT_INDENT : ENVELOPE_INDENT)
      .integer(frameCount);
  if (!emit(*line, sink, context)) return 0;
  for (int i = 0; i < frameCount; ++i) {
    const double value =
        channel < MOTION_HEADING_CHANNEL
            ? static_cast<double>(frames[i].position[channel]) * POSITION_SCALE
            : static_cast<double>(frames[i].rotation[channel - MOTION_HEADING_CHANNEL]);
    line->text(ENVELOPE_INDENT).text(ENVELOPE_KEY_WORD).text(" ").fixed(value).text(" ");
    times->append(line, i);
    line->text(KEY_TAIL);
    if (!emit(*line, sink, context)) return 0;
  }
  return formatBlockEnd(line, sink, context);
}

// Channels 6-8: a single key of 1 at time 0.
int formatScaleChannel(int channel, LineBuilder* line, MotionLineSink sink, void* context) {
  if (!emit(line->text(MOTION_CHANNEL_WORD).text(" ").integer(channel), sink, context)) return 0;
  if (!emit(line->text(ENVELOPE_BLOCK_OPEN), sink, context)) return 0;
  if (!emit(line->text(ENVELOPE_INDENT).text("1"), sink, context)) return 0;
  line->text(ENVELOPE_INDENT).text(ENVELOPE_KEY_WORD).text(" 1 0").text(KEY_TAIL);
  if (!emit(*line, sink, context)) return 0;
  return formatBlockEnd(line, sink, context);
}

}  // namespace

int formatMotionFile(const MotionFrame* frames, int frameCount, MotionLineSink sink,
                     void* context) {
  if (frameCount < 0) frameCount = 0;
  LineBuilder line;
  for (const char* head : {MOTION_MAGIC, MOTION_VERSION, ""}) {
    if (!emit(line.text(head), sink, context)) return 0;
  }
  line.text(MOTION_CHANNEL_COUNT_WORD).text(" ").integer(MOTION_CHANNEL_COUNT);
  if (!emit(line, sink, context)) return 0;
  const KeyTimes times(frameCount);
  for (int channel = 0; channel < MOTION_KEYED_CHANNEL_COUNT; ++channel) {
    if (!formatKeyedChannel(frames, frameCount, channel, &times, &line, sink, context)) return 0;
  }
  for (int channel = MOTION_KEYED_CHANNEL_COUNT; channel < MOTION_CHANNEL_COUNT; ++channel) {
    if (!formatScaleChannel(channel, &line, sink, context)) return 0;
  }
  return 1;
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

}  // namespace pellmora

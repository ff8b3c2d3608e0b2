#include "pellmora/motion/motion_file.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include "pellmora/envelope/envelope.h"
#include "pellmora/envelope/envelope_block.h"
#include "pellmora/envelope/envelope_text.h"
#include "pellmora/geom/narrow.h"
#include "pellmora/text/c_number.h"
#include "pellmora/text/line_builder.h"

namespace pellmora {
namespace {

// Room for the longest key line: a float times 0.0001 in fixed notation
// is at most 35 integer digits.
constexpr std::size_t LINE_CAPACITY = 192;
using LineBuilder = text::LineBuilder<LINE_CAPACITY>;

// A motion line sink takes the lines of the envelope blocks as they are.
static_assert(std::is_same_v<MotionLineSink, text::LineSink>);

constexpr const char* KEY_TAIL = " 0 0 0 0 0 0 0";

double keyTime(int i) {
  return motionKeyTime(i, KEY_RATE);
}

// The key times, the same in all six keyed channels, formatted once per file:
// slot i holds the length of key i's time text and the text. Without memory
// for the table each time is formatted where it is used.
class KeyTimes {
 public:
  explicit KeyTimes(int frameCount, double rate = KEY_RATE)
      : rate_(rate), slots_(new (std::nothrow) char[static_cast<std::size_t>(frameCount) * SLOT]) {
    if (rate_ != KEY_RATE) {
      slots_.reset();  // each time is formatted where it is used
      return;
    }
    if (!slots_) return;
    for (int i = 0; i < frameCount; ++i) {
      char* slot = &slots_[static_cast<std::size_t>(i) * SLOT];
      const char* end = text::formatCDouble(slot + 1, slot + SLOT, keyTime(i));
      if (end == nullptr) {  // not for any int's time: then every time is formatted in its line
        slots_.reset();
        return;
      }
      slot[0] = static_cast<char>(end - (slot + 1));
    }
  }
  // Key i's time formatted where it is used, without the table.
  static void appendOne(LineBuilder* line, int i, double rate) {
    if (rate != KEY_RATE) {
      // The key's time is a float: its shortest text, never through the locale.
      char text[32];
      const auto [end, ec] =
          std::to_chars(text, text + sizeof text, static_cast<float>(motionKeyTime(i, rate)));
      if (ec == std::errc()) {
        line->bytes(text, static_cast<std::size_t>(end - text));
        return;
      }
    }
    line->general(motionKeyTime(i, rate));
  }
  void append(LineBuilder* line, int i) const {
    if (!slots_) {
      appendOne(line, i, rate_);
      return;
    }
    const char* slot = &slots_[static_cast<std::size_t>(i) * SLOT];
    line->bytes(slot + 1, static_cast<unsigned char>(slot[0]));
  }

 private:
  // "%g" with six digits is at most 12 characters ("-1.23457e+10").
  static constexpr std::size_t SLOT = 16;
  double rate_;
  std::unique_ptr<char[]> slots_;
};

// Channels 0-5: one key per frame, the value as "%f", the time as "%g", the
// rest zeros. The heading channel's count line has an indent of its own.
class KeyedChannelKeys {
 public:
  KeyedChannelKeys(const MotionFrame* frames, int channel, const KeyTimes* times,
                   double positionScale = POSITION_SCALE)
      : frames_(frames), channel_(channel), times_(times), positionScale_(positionScale) {}
  std::string_view countIndent() const {
    return channel_ == MOTION_HEADING_CHANNEL ? MOTION_HEADING_COUNT_INDENT : ENVELOPE_INDENT;
  }
  void appendKey(LineBuilder& line, int32_t i) const {
    const double value =
        channel_ < MOTION_HEADING_CHANNEL
            ? static_cast<double>(frames_[i].position[channel_]) * positionScale_
            : static_cast<double>(frames_[i].rotation[channel_ - MOTION_HEADING_CHANNEL]);
    line.fixed(value).text(" ");
    times_->append(&line, i);
    line.text(KEY_TAIL);
  }

 private:
  const MotionFrame* frames_;
  int channel_;
  const KeyTimes* times_;
  double positionScale_;
};

// Shortest text of a float, never through the locale; "%g" should it not fit.
void appendShortestFloat(LineBuilder* line, float value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec == std::errc()) {
    line->bytes(text, static_cast<std::size_t>(end - text));
    return;
  }
  line->general(static_cast<double>(value));
}

// The value of key `i` of `channel` as written.
double channelValue(const MotionFrame* frames, int channel, int i, double positionScale) {
  return channel < MOTION_HEADING_CHANNEL
             ? static_cast<double>(frames[i].position[channel]) * positionScale
             : static_cast<double>(frames[i].rotation[channel - MOTION_HEADING_CHANNEL]);
}

// Channels 0-5 of a reduced file: only the chosen keys, each with its shape
// and, for SHAPE_HERM, its tangents where the reader takes param 0 and 1.
class ReducedChannelKeys {
 public:
  ReducedChannelKeys(const MotionFrame* frames, int channel, const KeyTimes* times,
                     double positionScale, const MotionChannelKeys* keys)
      : frames_(frames),
        channel_(channel),
        times_(times),
        positionScale_(positionScale),
        keys_(keys) {}
  std::string_view countIndent() const {
    return channel_ == MOTION_HEADING_CHANNEL ? MOTION_HEADING_COUNT_INDENT : ENVELOPE_INDENT;
  }
  void appendKey(LineBuilder& line, int32_t k) const {
    const MotionKey& key = keys_->keys[k];
    line.fixed(channelValue(frames_, channel_, key.frame, positionScale_)).text(" ");
    times_->append(&line, key.frame);
    if (key.shape == SHAPE_HERM) {
      line.text(" 1 0 0 0 ");
      appendShortestFloat(&line, key.inTangent);
      line.text(" ");
      appendShortestFloat(&line, key.outTangent);
      line.text(" 0");
    } else {
      line.text(" ").integer(key.shape).text(" 0 0 0 0 0 0");
    }
  }

 private:
  const MotionFrame* frames_;
  int channel_;
  const KeyTimes* times_;
  double positionScale_;
  const MotionChannelKeys* keys_;
};

// The float the reader makes of the text in `line`.
float readBack(const LineBuilder& line) {
  char text[LINE_CAPACITY + 1];
  std::memcpy(text, line.data(), line.size());
  text[line.size()] = '\0';
  return narrowToFloat(text::parseCDouble(text));
}

// Channels 6-8: a single key of 1 at time 0.
struct ScaleChannelKeys {
  static std::string_view countIndent() {
    return ENVELOPE_INDENT;
  }
  static void appendKey(LineBuilder& line, int32_t /*i*/) {
    line.text("1 0").text(KEY_TAIL);
  }
};

// "Channel c", then the channel's block, held before and after its keys.
template <class Keys>
int formatChannel(int channel, Keys& keys, int keyCount, LineBuilder* line, MotionLineSink sink,
                  void* context) {
  line->text(MOTION_CHANNEL_WORD).text(" ").integer(channel);
  if (!text::emitLine(*line, sink, context)) return 0;
  return formatEnvelopeBlock(keys, keyCount, BEHAVIOR_CONSTANT, BEHAVIOR_CONSTANT, *line, sink,
                             context);
}

// The file around its keyed channels: the head, then `keyedChannel(channel,
// frame count, times, line)` formats each keyed channel, then the scale channels' single keys.
template <class KeyedChannel>
int formatMotionFileWith(int frameCount, const MotionKeying* keying, KeyedChannel keyedChannel,
                         MotionLineSink sink, void* context) {
  if (frameCount < 0) frameCount = 0;
  LineBuilder line;
  for (const char* head : {MOTION_MAGIC, MOTION_VERSION, ""}) {
    if (!text::emitLine(line.text(head), sink, context)) return 0;
  }
  line.text(MOTION_CHANNEL_COUNT_WORD).text(" ").integer(MOTION_CHANNEL_COUNT);
  if (!text::emitLine(line, sink, context)) return 0;
  const KeyTimes times(frameCount, keying->keyRate);
  for (int channel = 0; channel < MOTION_KEYED_CHANNEL_COUNT; ++channel) {
    if (!keyedChannel(channel, frameCount, &times, &line)) return 0;
  }
  for (int channel = MOTION_KEYED_CHANNEL_COUNT; channel < MOTION_CHANNEL_COUNT; ++channel) {
    ScaleChannelKeys keys;
    if (!formatChannel(channel, keys, 1, &line, sink, context)) return 0;
  }
  return 1;
}

}  // namespace

double motionKeyTime(int i, double keyRate) {
  return static_cast<double>(static_cast<float>(static_cast<double>(i) / keyRate));
}

int formatMotionFile(const MotionFrame* frames, int frameCount, MotionLineSink sink,
                     void* context) {
  const MotionKeying keying;
  return formatMotionFileKeyed(frames, frameCount, &keying, sink, context);
}

int formatMotionFileKeyed(const MotionFrame* frames, int frameCount, const MotionKeying* keying,
                          MotionLineSink sink, void* context) {
  const auto keyed = [&](int channel, int keyCount, const KeyTimes* times, LineBuilder* line) {
    KeyedChannelKeys keys(frames, channel, times, keying->positionScale);
    return formatChannel(channel, keys, keyCount, line, sink, context);
  };
  return formatMotionFileWith(frameCount, keying, keyed, sink, context);
}

int formatMotionFileReduced(const MotionFrame* frames, int frameCount, const MotionKeying* keying,
                            const MotionChannelKeys* channels, MotionLineSink sink, void* context) {
  const auto reduced = [&](int channel, int, const KeyTimes* times, LineBuilder* line) {
    ReducedChannelKeys keys(frames, channel, times, keying->positionScale, &channels[channel]);
    return formatChannel(channel, keys, channels[channel].count, line, sink, context);
  };
  return formatMotionFileWith(frameCount, keying, reduced, sink, context);
}

float motionValueAsRead(double value) {
  LineBuilder line;
  return readBack(line.fixed(value));
}

float motionKeyTimeAsRead(int i, double keyRate) {
  LineBuilder line;
  KeyTimes::appendOne(&line, i, keyRate);
  return readBack(line);
}

float motionTangentAsRead(float tangent) {
  LineBuilder line;
  appendShortestFloat(&line, tangent);
  return readBack(line);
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

#include "pellmora/motion/motion_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pellmora/envelope/envelope_text.h"
#include "pellmora/text/decimal.h"

namespace pellmora {

namespace {

// The open file, the current line split into tokens, and where we are for the report.
struct MotionSource {
  std::FILE* file;
  char line[ENVELOPE_LINE_SIZE];
  char* cursor;
  int lineNumber;  // 1-based number of the line last read
};

int readLine(MotionSource* source) {
  if (source->lineNumber < INT_MAX) {
    ++source->lineNumber;
  }
  if (!readEnvelopeLine(source->file, source->line)) {
    return 0;
  }
  source->cursor = source->line;
  return 1;
}

// True when the next token is `word` exactly.
bool takeWord(MotionSource* source, const char* word) {
  const char* token = nextEnvelopeToken(&source->cursor);
  return token != nullptr && std::strcmp(token, word) == 0;
}

bool atLineEnd(MotionSource* source) {
  return nextEnvelopeToken(&source->cursor) == nullptr;
}

// True when the next token is the decimal integer `value` and nothing else.
bool takeNumber(MotionSource* source, int value) {
  const char* token = nextEnvelopeToken(&source->cursor);
  if (token == nullptr) {
    return false;
  }
  std::int32_t read = 0;
  return text::parseWholeInt(token, &read) && read == value;
}

// A line that holds exactly the given words; a null second word means one word only.
bool lineIs(MotionSource* source, const char* first, const char* second) {
  if (!readLine(source) || !takeWord(source, first)) {
    return false;
  }
  return (second == nullptr || takeWord(source, second)) && atLineEnd(source);
}

int readHeader(MotionSource* source) {
  if (!lineIs(source, MOTION_MAGIC, nullptr) || !lineIs(source, MOTION_VERSION, nullptr) ||
      !readLine(source) || !atLineEnd(source)) {
    return MOTION_READ_NOT_MOTION;
  }
  if (!readLine(source) || !takeWord(source, MOTION_CHANNEL_COUNT_WORD) ||
      !takeNumber(source, MOTION_CHANNEL_COUNT) || !atLineEnd(source)) {
    return MOTION_READ_BAD_CHANNEL_COUNT;
  }
  return MOTION_READ_OK;
}

// Reads "Channel c", the channel's envelope block and its closing "}".
int readChannel(MotionSource* source, int channel, Envelope** envelope) {
  if (!readLine(source) || !takeWord(source, MOTION_CHANNEL_WORD) || !takeNumber(source, channel) ||
      !atLineEnd(source)) {
    return MOTION_READ_MISSING_CHANNEL;
  }
  int blockStart = source->lineNumber + 1;
  *envelope = readEnvelopeBlock(source->file);
  if (*envelope == nullptr) {
    // The block reader does not say which of its lines failed; point at the block.
    source->lineNumber = blockStart;
    return MOTION_READ_BAD_BLOCK;
  }
  // Opening, count, keys and behaviours: the block reader took one line of each.
  long long behaviours = static_cast<long long>(blockStart) + (*envelope)->keyCount + 2;
  source->lineNumber = static_cast<int>(std::min<long long>(behaviours, INT_MAX));
  if (!lineIs(source, ENVELOPE_BLOCK_CLOSE, nullptr)) {
    return MOTION_READ_BAD_BLOCK;
  }
  return MOTION_READ_OK;
}

}  // namespace

int readMotionFile(const char* path, MotionFile* motion, MotionReadFailure* failure) {
  *motion = MotionFile{};
  MotionSource source{};
  int channel = -1;
  int status = MOTION_READ_CANNOT_OPEN;
  source.file = path != nullptr ? std::fopen(path, "r") : nullptr;
  if (source.file != nullptr) {
    status = readHeader(&source);
    for (int c = 0; status == MOTION_READ_OK && c < MOTION_CHANNEL_COUNT; ++c) {
      status = readChannel(&source, c, &motion->channels[c]);
      channel = status == MOTION_READ_OK ? -1 : c;
    }
    (void)std::fclose(source.file);  // read only: nothing to lose at the close
  }
  if (failure != nullptr) {
    failure->channel = channel;
    failure->line = status == MOTION_READ_CANNOT_OPEN ? 0 : source.lineNumber;
  }
  if (status != MOTION_READ_OK) {
    freeMotionFile(motion);
  }
  return status;
}

void freeMotionFile(MotionFile* motion) {
  for (Envelope*& channel : motion->channels) {
    if (channel != nullptr) {
      freeEnvelope(channel);
      channel = nullptr;
    }
  }
}

const char* motionReadStatusText(int status) {
  switch (status) {
    case MOTION_READ_OK: return "read";
    case MOTION_READ_CANNOT_OPEN: return "cannot open the file";
    case MOTION_READ_NOT_MOTION:
      return "not a motion file (it does not start with QXMO, 3 and an empty line)";
    case MOTION_READ_BAD_CHANNEL_COUNT:
      return "not a motion file of nine channels (no \"NumChannel 9\" line)";
    case MOTION_READ_MISSING_CHANNEL:
      return "channel missing (no \"Channel N\" line where it should start)";
    case MOTION_READ_BAD_BLOCK: return "damaged or cut-short envelope block";
    default: return "unknown motion file read result";
  }
}

}  // namespace pellmora

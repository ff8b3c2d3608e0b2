/*
 * Reads BVH motion text into a WorkArea of tracks and a BvhCapture of joints, notes and faults.
 * Bytes enter Reader::feed in blocks, are cut into lines and pass through phases that move from
 * the hierarchy to the MOTION header and then the frame lines; finish then settles the frame count
 * and builds the skeleton. The rows of a small file or of text in memory are stored in the area,
 * while those of a large regular file stay on disk and FrameLineIndex records where each line
 * lies. readFrameRows later fetches them through that index, so it has to divide a line into
 * values exactly as Reader did. The first refusal stops the reading and leaves no tracks, whereas
 * warnings only add up per code.
 */
#include "pellmora/bvh/bvh_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "pellmora/geom/narrow.h"
#include "pellmora/htr/htr_content_hash.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/text/char_class.h"
#include "pellmora/text/decimal.h"
#include "pellmora/text/shortest_format.h"

namespace pellmora {

namespace {

using text::equalsIgnoringCase;

// Each read asks for 1 MiB (1,048,576 bytes); lines that cross from one block to the next are
// joined by Reader::carry.
constexpr std::size_t READ_BLOCK = std::size_t{1} << 20;

// The channel names, in BvhChannel order.
constexpr std::string_view CHANNEL_NAMES[6] = {"Xposition", "Yposition", "Zposition",
                                               "Xrotation", "Yrotation", "Zrotation"};

// The result doubles as the BvhChannel value and as the slot in FrameRow::values: 0 to 2 are
// positions, 3 to 5 rotations. Letter case is ignored, and -1 means no channel has that name.
int channelIndex(std::string_view word) {
  for (int c = 0; c < 6; ++c)
    if (equalsIgnoringCase(word, CHANNEL_NAMES[c])) return c;
  return -1;
}

// Puts a name from the capture in quotation marks for a message.
std::string quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

std::string onLine(int line) {
  return "line " + std::to_string(line);
}

// The words of a line, split at white space.
void splitWords(std::string_view line, std::vector<std::string_view>* words) {
  // The words are views into the line, so they last only as long as its bytes do. Blank lines
  // leave the list empty, which callers test before they touch words[0].
  words->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && text::isCSpace(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !text::isCSpace(line[i])) ++i;
    if (i > start) words->push_back(line.substr(start, i - start));
  }
}

// Whether `c` may start a number: a sign, a digit or a point.
bool startsNumber(char c) {
  return c == '+' || c == '-' || c == '.' || text::isDigit(c);
}

// Reads the number at p (below end): an optional sign, then decimal text
// with an optional exponent. Returns false, p unchanged, when none starts there.
bool readNumber(const char** p, const char* end, double* value) {
  // The work is done on a copy of the position, so a sign with no number after it is not consumed.
  const char* q = *p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  // "-.5" and "5." pass this test, while "-", "." and "--5" do not: a point counts as a start only
  // with a digit right after it.
  if (q == end || !(text::isDigit(*q) || (*q == '.' && q + 1 < end && text::isDigit(q[1]))))
    return false;
  const char* stop = q;
  const double magnitude = text::parseUnsignedReal(q, end, &stop);
  if (stop == q) return false;
  *value = negative ? -magnitude : magnitude;
  *p = stop;
  return true;
}

// Reads the next value at or after *p (white space first skipped), false at
// `end`. White space between values is optional where a sign or a point
// starts the next ("0.0-7.5"). Text that is no number reads as 0 up to the
// next white space and counts in *bad.
inline bool nextValue(const char** p, const char* end, double* value, long long* bad) {
  // "1.0abc 2" gives three values: 1.0, then 0 for "abc" (one more in *bad), then 2. Trailing
  // white space is consumed before the false result, so a line that ends in blanks gives no extra
  // value.
  const char* q = *p;
  while (q < end && text::isCSpace(*q)) ++q;
  if (q == end) {
    *p = q;
    return false;
  }
  // On failure q still stands on the first character of the text, sign included, so the loop below
  // moves at least one character and the caller's loop comes to an end.
  if (!readNumber(&q, end, value)) {
    ++*bad;
    *value = 0.0;
    while (q < end && !text::isCSpace(*q)) ++q;
  }
  *p = q;
  return true;
}

// Moves *p past the next value, as nextValue reads it, without reading its
// value (the number's extent as readNumber's parse ends it: digits, a point
// and digits, an exponent only with a digit); false at `end`.
inline bool skipValue(const char** p, const char* end) {
  // The extent found here must match nextValue's for every input. If they differed by one value,
  // each later channel of a line read again from the file would shift to its neighbour.
  const char* q = *p;
  while (q < end && text::isCSpace(*q)) ++q;
  if (q == end) {
    *p = q;
    return false;
  }
  const char* r = q + (*q == '+' || *q == '-' ? 1 : 0);
  if (r < end && (text::isDigit(*r) || (*r == '.' && r + 1 < end && text::isDigit(r[1])))) {
    while (r < end && text::isDigit(*r)) ++r;
    if (r < end && *r == '.') {
      for (++r; r < end && text::isDigit(*r);) ++r;
    }
    if (r < end && (*r == 'e' || *r == 'E')) {
      // The exponent is tried on a separate pointer and taken only once a digit is found: "1e+ 2"
      // ends its first value after "1", and "e+" then counts as a value of its own.
      const char* e = r + 1;
      if (e < end && (*e == '+' || *e == '-')) ++e;
      if (e < end && text::isDigit(*e)) {
        while (e < end && text::isDigit(*e)) ++e;
        r = e;
      }
    }
    q = r;
  } else {
    while (q < end && !text::isCSpace(*q)) ++q;
  }
  *p = q;
  return true;
}

// Reads the numbers of `text` one after another, as nextValue reads each.
template <typename Take>
void readNumbers(std::string_view text, long long* bad, Take take) {
  // One word can hand over several numbers: "0.0-7.5" calls take twice, with 0.0 and then -7.5.
  const char* p = text.data();
  const char* const end = p + text.size();
  double value = 0.0;
  while (nextValue(&p, end, &value, bad)) take(value);
}

// The row of a frame that a track's values (values[0 .. count - 1], as its
// channels list them) give.
FrameRow trackRow(const FrameLineIndex::Track& track, const float* values, long long frame) {
  // The row starts as zeros, so a channel the joint does not list reads as 0. Values move from the
  // file's order to fixed slots: a joint listing Zrotation then Xrotation puts values[0] in slot 5
  // and values[1] in slot 3.
  FrameRow row{};
  row.frameIndex = static_cast<std::int32_t>(frame);
  row.fieldCount = ROW_VALUES;
  for (int c = 0; c < track.count; ++c) {
    const float v = values[c];
    row.values[track.channels[c]] = v;
    // One value at or beyond the limit, of either sign, marks the whole row as missing.
    if (std::fabs(v) >= MISSING_DATA_MAGNITUDE) row.missing = 1;
  }
  return row;
}

// Reads `size` bytes at `offset` of `fd`, through short reads and signals;
// returns 0, or the errno of a read that failed (EIO when it came short).
int readBytesAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
  // pread takes its offset as an argument and leaves the descriptor's own position alone. A result
  // of 0 bytes means the file now ends before the wanted range, which is reported as EIO.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno != 0 ? errno : EIO;
    if (got == 0) return EIO;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

// A joint's rows first .. first + count - 1, read again from the frame lines
// the reader left in the open file (FrameLineIndex), by the very rules the
// reader read them by.
int readFrameRows(const WorkArea& area, int segment, std::size_t first, std::size_t count,
                  bool lines, HtrRows* out) {
  // Lines are fetched in groups, checked against the index, and only the wanted track's values are
  // parsed. Any sign that the file no longer matches the index gives EIO, so changed text is not
  // returned as motion.
  const FrameLineIndex& index = *area.frameLines.index;
  if (segment < 0 || static_cast<std::size_t>(segment) >= index.tracks.size() ||
      first + count > index.start.size())
    return EIO;
  const FrameLineIndex::Track& track = index.tracks[static_cast<std::size_t>(segment)];
  out->rowBuffer.resize(count);
  out->lineBuffer.resize(lines ? count : 0);
  std::vector<char>& bytes = out->byteBuffer;
  // The number of marks that lie at or before the track's first value. With markValues 32 and
  // firstValue 70 this is 2: reading can start at value 64 and has 6 values to skip.
  const int mark = track.firstValue / index.markValues;
  const int wanted = track.firstValue + track.count;
  const std::size_t end = first + count;
  // Neighbouring lines share one read of up to 64 KiB. The first line of a group is taken whatever
  // its length, so a longer line is read alone and whole.
  constexpr std::uint64_t BLOCK = std::uint64_t{1} << 16;
  // Each line with the byte after it, its line end, except at the text's end.
  const auto after = [&](std::size_t k) {
    // The extra byte lets the check below see that the line still ends where it did. A last line
    // without its end has no such byte, so the range stops at captureBytes.
    const std::uint64_t stop = index.start[k] + index.length[k] + 1;
    return stop < area.captureBytes ? stop : static_cast<std::uint64_t>(area.captureBytes);
  };
  for (std::size_t f = first; f < end;) {
    const std::uint64_t from = index.start[f];
    std::size_t g = f + 1;
    while (g < end && after(g) - from <= BLOCK) ++g;
    const std::uint64_t to = after(g - 1);
    if (to < from) return EIO;
    const auto size = static_cast<std::size_t>(to - from);
    // The buffer only grows, and it belongs to the caller's HtrRows, so later groups and calls use
    // it again without a new allocation.
    if (bytes.size() < size) bytes.resize(size);
    if (const int error = readBytesAt(area.source.fd(), bytes.data(), size, from); error != 0)
      return error;
    for (std::size_t k = f; k < g; ++k) {
      const std::uint64_t at = index.start[k] - from;
      const std::uint32_t length = index.length[k];
      if (at + length > size) return EIO;
      const char* line = bytes.data() + at;
      // A line that has grown in place would show another character where its line end stood.
      if (at + length < size && line[length] != '\n' && line[length] != '\r') return EIO;
      // A rewrite of the same size, times put back, shows only in the bytes.
      if (bvhFrameLineHash(line, length) != index.hash[k]) return EIO;
      // From the last mark at or before the track's first value that is known.
      const std::size_t firstStep = index.markAt[k];
      // The marks of all lines lie in one list. Line k owns those from markAt[k] up to markAt[k +
      // 1], and the last line those up to the end of the list.
      const std::size_t steps =
          (k + 1 < index.markAt.size() ? index.markAt[k + 1] : index.marks.size()) - firstStep;
      std::uint64_t begin = 0;
      int known = 0;
      // Each mark holds the distance from the mark before it, the first from the line's start, so
      // they are summed. A BVH_MARK_FAR entry has no usable distance: the sum stops there and
      // skipValue covers the remaining values.
      while (known < mark && static_cast<std::size_t>(known) < steps &&
             index.marks[firstStep + static_cast<std::size_t>(known)] != BVH_MARK_FAR)
        begin += index.marks[firstStep + static_cast<std::size_t>(known++)];
      if (begin > length) return EIO;
      const char* p = line + begin;
      // Zeros stand for values that a short line lacks, as they do in Reader::frameLine.
      float values[6] = {};
      // The count is dropped here, because the first reading already reported values that are no
      // numbers.
      long long bad = 0;
      double value = 0.0;
      const char* const stop = line + length;
      // Counting resumes at the value the last usable mark points to: two marks of 32 values each
      // start it at 64.
      int v = known * index.markValues;
      while (v < track.firstValue && skipValue(&p, stop)) ++v;
      for (; v < wanted && nextValue(&p, stop, &value, &bad); ++v)
        values[v - track.firstValue] = narrowToFloat(value);
      // The place in the index is the frame number, since stored lines are numbered from 0 without
      // gaps.
      out->rowBuffer[k - first] = trackRow(track, values, static_cast<long long>(k));
      if (lines) out->lineBuffer[k - first] = index.line[k];
    }
    f = g;
  }
  // These pointers lead into the buffers of *out and hold until those buffers are resized.
  out->rows = out->rowBuffer.data();
  out->lines = lines ? out->lineBuffer.data() : nullptr;
  out->count = count;
  return 0;
}

// One open block of the hierarchy: a joint's, or an End Site's of `joint`.
struct Block {
  int joint;
  bool endSite;
};

// The phases only move forward, and STOPPED is entered through refuse() alone.
enum class Phase : std::uint8_t { START, HIERARCHY, MOTION, FRAMES, STOPPED };

// Call feed for each block in order until it returns false or the input ends, then finish once.
// The constructor already clears the area and the capture, so results of an earlier reading are
// gone from that moment. The area's source and readError are left to the caller.
class Reader {
 public:
  // With `index`, the rows are left in the file: only where their lines lie is kept.
  Reader(WorkArea* area, BvhCapture* capture, std::shared_ptr<FrameLineIndex> index = nullptr)
      : area_(area), capture_(capture), index_(std::move(index)) {
    *capture_ = BvhCapture{};
    // Reset first, so that without an index no reader function from an earlier capture remains;
    // bvhReadFile later tests that function to decide whether to keep the file open.
    area_->frameLines = FrameLineRows{};
    if (index_) {
      area_->frameLines.index = index_;
      area_->frameLines.read = readFrameRows;
    }
    area_->segments.clear();
    area_->segmentNames.clear();
    area_->nameCount = 0;
    area_->frameCount = 0;
    area_->frameBase = 0;
    area_->rotationOrder = HTR_DEFAULT_ROTATION_ORDER;
    area_->rotationUnits = ROTATION_DEGREES;
    area_->keyword = ScanKeyword::NONE;
    area_->textLines.clear();
    // The segment names are views into this text, so they are dropped above, before it is emptied.
    area_->text.clear();
    area_->captureBytes = 0;
    area_->cutAtNul = false;
  }

  // Takes the next bytes of the capture; false once nothing more is wanted.
  bool feed(const char* data, std::size_t size) {
    if (phase_ == Phase::STOPPED) return false;
    // A NUL ends the text: the bytes from it on are neither read nor counted in captureBytes, and
    // feed returns false so that no further block comes.
    if (const void* nul = std::memchr(data, '\0', size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
      area_->cutAtNul = true;
    }
    const std::uint64_t offset = area_->captureBytes;  // the file offset of data[0]
    area_->captureBytes += size;
    const char* const end = data + size;
    const char* p = data;
    if (afterCr_ && p < end && *p == '\n') ++p;  // the LF of a CRLF split between blocks
    afterCr_ = false;
    // The next LF and CR at or after p, or end.
    const auto next = [end](const char* from, char c) {
      const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
      return found ? static_cast<const char*>(found) : end;
    };
    // The next LF and the next CR are remembered and searched for again only once p has passed
    // them. Searching on every line would scan a block that holds no CR to its end each time.
    const char* lf = next(p, '\n');
    const char* cr = next(p, '\r');
    while (p < end && phase_ != Phase::STOPPED) {
      if (lf < p) lf = next(p, '\n');
      if (cr < p) cr = next(p, '\r');
      const char* stop = lf < cr ? lf : cr;
      if (stop == end) {
        // The start is noted only for the first piece; a line that spans three blocks keeps the
        // offset it began at.
        if (carry_.empty()) carryStart_ = offset + static_cast<std::uint64_t>(p - data);
        carry(p, static_cast<std::size_t>(end - p));
        break;
      }
      const auto length = static_cast<std::size_t>(stop - p);
      std::string_view line(p, length);
      std::uint64_t at = offset + static_cast<std::uint64_t>(p - data);
      // The line's last piece completes the text held over, so the view moves to carry_ and the
      // offset to where the line began.
      if (!carry_.empty()) {
        if (!carry(p, length)) break;
        line = std::string_view(carry_.data(), carry_.size());
        at = carryStart_;
      }
      ++lineNumber_;
      readLine(line, at);
      // Cleared only after readLine, because the line may be a view into carry_.
      carry_.clear();
      p = stop + 1;
      // LF, CR and CRLF each end one line. When the CR is the block's last byte, afterCr_ tells
      // the next call to drop an LF at its start, which would otherwise count as an empty line.
      if (*stop == '\r') {
        if (p < end && *p == '\n')
          ++p;
        else if (p == end)
          afterCr_ = true;
      }
    }
    return phase_ != Phase::STOPPED && !area_->cutAtNul;
  }

  // Reads what is left: a last line without its end, then the end of the text.
  void finish() {
    if (phase_ != Phase::STOPPED && !carry_.empty()) {
      ++lineNumber_;
      readLine(std::string_view(carry_.data(), carry_.size()), carryStart_);
      carry_.clear();
    }
    // MOTION was never reached. Both cases refuse the capture, which sets STOPPED, so settle()
    // below is not run for them.
    if (phase_ == Phase::START || phase_ == Phase::HIERARCHY) {
      if (capture_->joints.empty() && !capture_->refused) {
        refuse("bvh-empty-hierarchy", 0, "the hierarchy names no joint: nothing to convert");
      } else if (!capture_->refused) {
        refuse("bvh-no-motion", 0,
               "the text ends before MOTION: the capture holds no frames; nothing is converted");
      }
    }
    if (phase_ == Phase::MOTION || phase_ == Phase::FRAMES) settle();
    HtrScanNotes& notes = capture_->notes;
    notes.format = "BVH";
    // A skeleton is attached for a refused capture too, made of the joints read before the
    // refusal.
    auto skeleton = std::make_shared<HtrSkeleton>();
    bvhSkeleton(*capture_, skeleton.get());
    notes.skeleton = std::move(skeleton);
    notes.lineCount = lineNumber_;
    notes.endLine = lineNumber_;
    notes.cutAtNul = area_->cutAtNul;
    // The tracks go and the joints and faults stay. Resetting frameLines also clears its read
    // function, which makes bvhReadFile close the file.
    if (capture_->refused) {
      area_->segments.clear();
      area_->segmentNames.clear();
      area_->nameCount = 0;
      area_->frameCount = 0;
      area_->frameLines = FrameLineRows{};
      notes.names.clear();
      notes.tracks.clear();
    }
  }

  // Whether the rows were left in the file (and where their lines lie is kept).
  bool leftRows() const {
    return index_ != nullptr;
  }

 private:
  // Appends to the line held over from the last block; false when it grows too long.
  bool carry(const char* data, std::size_t size) {
    // The size is tested before the bytes are added, so carry_ never exceeds the limit. The
    // message uses lineNumber_ + 1 because a line is counted only once its end is found.
    if (carry_.size() + size > BVH_MAX_LINE_BYTES) {
      refuse("bvh-line-too-long", lineNumber_ + 1,
             "line " + std::to_string(lineNumber_ + 1) + " is longer than " +
                 std::to_string(BVH_MAX_LINE_BYTES >> 20) + " MiB: the capture is refused");
      return false;
    }
    carry_.insert(carry_.end(), data, data + size);
    return true;
  }

  // Leading blank lines are skipped in START. The offset is used only for frame lines, whose place
  // in the file may be recorded.
  void readLine(std::string_view line, std::uint64_t at) {
    switch (phase_) {
      case Phase::START:
        splitWords(line, &words_);
        if (words_.empty()) return;
        // A UTF-8 byte order mark is not white space, so it sticks to the first word and would
        // keep HIERARCHY from matching.
        if (lineNumber_ == 1 && words_[0].substr(0, 3) == "\xEF\xBB\xBF")
          words_[0].remove_prefix(3);
        if (!equalsIgnoringCase(words_[0], "HIERARCHY")) {
          refuse("bvh-structure", lineNumber_, "the text does not start with HIERARCHY");
          return;
        }
        phase_ = Phase::HIERARCHY;
        // HIERARCHY may share its line with what follows, so reading goes on from the second word.
        hierarchyWords(1);
        return;
      case Phase::HIERARCHY:
        splitWords(line, &words_);
        hierarchyWords(0);
        return;
      case Phase::MOTION: motionLine(line, at); return;
      case Phase::FRAMES: frameLine(line, at); return;
      case Phase::STOPPED: return;
    }
  }

  // The hierarchy's words of the current line, from words_[first].
  void hierarchyWords(std::size_t first) {
    // Words, not lines, drive this loop: a "{" may stand beside its joint or on a later line, as
    // pending_ carries over between calls. OFFSET, CHANNELS, MOTION and unknown words use up the
    // rest of their line.
    for (std::size_t i = first; i < words_.size() && phase_ == Phase::HIERARCHY;) {
      const std::string_view word = words_[i];
      if (word == "{") {
        if (pending_ == NONE) return structure("a \"{\" that opens no joint or End Site");
        if (pending_ == END_SITE) {
          if (blocks_.empty() || blocks_.back().endSite)
            return structure("an End Site outside a joint");
          // An End Site's block carries the index of the joint around it, so that its OFFSET
          // reaches that joint.
          blocks_.push_back({blocks_.back().joint, true});
        } else {
          blocks_.push_back({pending_, false});
        }
        pending_ = NONE;
        ++i;
      } else if (word == "}") {
        if (pending_ != NONE || blocks_.empty()) return structure("a \"}\" that closes no block");
        blocks_.pop_back();
        ++i;
      } else if (equalsIgnoringCase(word, "ROOT") || equalsIgnoringCase(word, "JOINT")) {
        if (pending_ != NONE) return structure("a joint or End Site without its \"{\"");
        const bool root = equalsIgnoringCase(word, "ROOT");
        if (!root && (blocks_.empty() || blocks_.back().endSite))
          return structure("a JOINT outside a joint's block");
        // A further ROOT is accepted once the one before it is closed, so a capture may hold
        // several trees.
        if (root && !blocks_.empty()) return structure("a ROOT inside a joint's block");
        if (i + 1 >= words_.size()) return structure("a joint without a name");
        if (!newJoint(words_[i + 1])) return;
        i += 2;
      } else if (equalsIgnoringCase(word, "End")) {
        if (pending_ != NONE) return structure("a joint or End Site without its \"{\"");
        pending_ = END_SITE;
        // "End" alone opens an End Site as well; "Site" is stepped over when it follows.
        i += i + 1 < words_.size() && equalsIgnoringCase(words_[i + 1], "Site") ? 2 : 1;
      } else if (equalsIgnoringCase(word, "OFFSET")) {
        offset(i + 1);
        return;
      } else if (equalsIgnoringCase(word, "CHANNELS")) {
        channels(i + 1);
        return;
      } else if (equalsIgnoringCase(word, "MOTION")) {
        motion();
        return;
      } else {
        warn("bvh-unknown-word", "a word the hierarchy does not know, first " + quoted(word) +
                                     ": the rest of its line is ignored");
        return;
      }
    }
  }

  bool newJoint(std::string_view name) {
    // Only joint blocks count towards the depth, and the new joint is one more: a ROOT is nested 1
    // deep. A joint is refused when BVH_MAX_DEPTH joints already enclose it.
    int depth = 0;
    for (const Block& block : blocks_) depth += block.endSite ? 0 : 1;
    if (depth >= BVH_MAX_DEPTH) {
      refuse("bvh-too-deep", lineNumber_,
             "joint " + quoted(name) + " on " + onLine(lineNumber_) + " is nested " +
                 std::to_string(depth + 1) + " joints deep, beyond the " +
                 std::to_string(BVH_MAX_DEPTH) + " the reader takes: the capture is refused");
      return false;
    }
    BvhJoint joint;
    joint.name = std::string(name);
    // The parent was appended earlier, so its index is always lower than the child's; bvhSkeleton
    // relies on this for its parents-first order. A ROOT has -1.
    joint.parent = blocks_.empty() ? -1 : blocks_.back().joint;
    joint.line = lineNumber_;
    // Names are compared with letter case. A repeated name is only a warning, and both joints
    // stay, told apart by their index.
    for (const BvhJoint& other : capture_->joints) {
      if (other.name == joint.name) {
        warn("bvh-duplicate-joint",
             "joint " + quoted(name) + " is named again: its motion files clash, the later wins");
        break;
      }
    }
    capture_->joints.push_back(std::move(joint));
    // The joint's block opens only at its "{"; until then any other joint, OFFSET, CHANNELS or
    // MOTION is refused.
    pending_ = static_cast<int>(capture_->joints.size()) - 1;
    return true;
  }

  // Collects the numbers first and stores them only once the line is accepted. Numbers after the
  // third are ignored, but any text that is no number refuses the capture.
  void offset(std::size_t first) {
    if (blocks_.empty() || pending_ != NONE) return structure("an OFFSET outside a joint's block");
    float values[3] = {0.0f, 0.0f, 0.0f};
    int count = 0;
    long long bad = 0;
    for (std::size_t w = first; w < words_.size(); ++w) {
      readNumbers(words_[w], &bad, [&](double v) {
        if (count < 3) values[count] = narrowToFloat(v);
        ++count;
      });
    }
    if (count < 3 || bad > 0) return structure("an OFFSET without three numbers");
    BvhJoint& joint = capture_->joints[static_cast<std::size_t>(blocks_.back().joint)];
    // The same keyword fills two places: inside an End Site the numbers are the end point of the
    // enclosing joint, otherwise the joint's own offset.
    float* into = blocks_.back().endSite ? joint.endSite : joint.offset;
    if (blocks_.back().endSite) joint.hasEndSite = true;
    for (int k = 0; k < 3; ++k) into[k] = values[k];
  }

  // Accepts the line only when its count and its names agree, then gives the joint its rotation
  // order and its place in each frame line.
  void channels(std::size_t first) {
    if (blocks_.empty() || blocks_.back().endSite || pending_ != NONE)
      return structure("CHANNELS outside a joint's block");
    BvhJoint& joint = capture_->joints[static_cast<std::size_t>(blocks_.back().joint)];
    std::int32_t count = -1;
    // For "CHANNELS 3 Zrotation Xrotation Yrotation" the count is word 1, and 1 + 1 + 3 equals the
    // 5 words of the line. A name too few or too many breaks the sum.
    if (first >= words_.size() || !text::parseWholeInt(words_[first], &count) || count < 0 ||
        count > 6 || first + 1 + static_cast<std::size_t>(count) != words_.size()) {
      return badChannels(joint, "does not give a count from 0 to 6 followed by as many names");
    }
    if (!joint.channels.empty()) return badChannels(joint, "lists its channels twice");
    bool seen[6] = {};
    int axes[3] = {-1, -1, -1};
    int rotations = 0;
    for (std::size_t w = first + 1; w < words_.size(); ++w) {
      const int c = channelIndex(words_[w]);
      if (c < 0) {
        refuse("bvh-unknown-channel", lineNumber_,
               "channel " + quoted(words_[w]) + " of joint " + quoted(joint.name) + " on " +
                   onLine(lineNumber_) +
                   " is none of Xposition, Yposition, Zposition, Xrotation, Yrotation, "
                   "Zrotation: the capture is refused");
        return;
      }
      if (seen[c]) return badChannels(joint, "lists " + std::string(CHANNEL_NAMES[c]) + " twice");
      seen[c] = true;
      // Rotations are gathered in the order listed, as axis numbers 0 to 2 for X to Z.
      if (c >= 3) axes[rotations++] = c - 3;
      joint.channels.push_back(static_cast<BvhChannel>(c));
    }
    // Axes not listed turn by 0: any place in the order gives the same rotation.
    for (int axis = 0; axis < 3 && rotations > 0; ++axis)
      if (!seen[3 + axis]) axes[rotations++] = axis;
    // Zrotation alone gives the axes 2, 0, 1 after the loop above. With no rotation channel at
    // all, rotations is still 0 here and the joint keeps its default order.
    if (rotations == 3) {
      for (int o = 0; o < HTR_ROTATION_ORDER_COUNT; ++o) {
        const int* named = HTR_ROTATION_ORDERS[o].axes;
        if (named[0] == axes[0] && named[1] == axes[1] && named[2] == axes[2])
          joint.rotationOrder = o;
      }
    }
    // Frame lines hold the joints' values in the order of their CHANNELS lines. A first joint with
    // 6 channels and a second with 3 get first values 0 and 6, and valuesPerFrame becomes 9.
    joint.firstValue = capture_->valuesPerFrame;
    capture_->valuesPerFrame += count;
  }

  void badChannels(const BvhJoint& joint, const std::string& what) {
    refuse("bvh-bad-channels", lineNumber_,
           "the CHANNELS of joint " + quoted(joint.name) + " on " + onLine(lineNumber_) + " " +
               what + ": the capture is refused");
  }

  void motion() {
    // Every block has to be closed by now, because the tracks are made here and joints are not
    // added afterwards.
    if (pending_ != NONE || !blocks_.empty())
      return structure("MOTION before the hierarchy's blocks are closed");
    if (capture_->joints.empty()) {
      refuse("bvh-empty-hierarchy", lineNumber_,
             "the hierarchy names no joint before MOTION on " + onLine(lineNumber_) +
                 ": nothing to convert");
      return;
    }
    phase_ = Phase::MOTION;
    makeTracks();
  }

  // One track per joint with channels, named in the area's text.
  void makeTracks() {
    // Room for all names, each with its line feed, and for two values that keep() adds later. It
    // must be reserved before the first name is stored: if the text grew afterwards, it could move
    // and leave the name views dangling.
    std::size_t bytes = std::size_t{2} * (text::SHORTEST_TEXT_SIZE + 1);
    long long silent = 0;
    for (const BvhJoint& joint : capture_->joints) bytes += joint.name.size() + 1;
    area_->text.reserve(bytes);
    const BvhJoint* firstSilent = nullptr;
    for (BvhJoint& joint : capture_->joints) {
      if (joint.channels.empty()) {
        if (silent++ == 0) firstSilent = &joint;
        continue;
      }
      // The segments, tracks_, notes.names and notes.tracks each get one entry per joint with
      // channels, in the same order, so this one number is valid in all four.
      joint.track = static_cast<int>(area_->segments.size());
      const std::size_t at = area_->text.size();
      area_->text.insert(area_->text.end(), joint.name.begin(), joint.name.end());
      area_->text.push_back('\n');
      const std::string_view name(area_->text.data() + at, joint.name.size());
      area_->segmentNames.push_back(name);
      SegmentTrack track;
      track.name = name;
      track.rotationOrder = joint.rotationOrder;
      track.translationAxes = 0;
      // Bit 0 stands for Xposition, bit 1 for Yposition and bit 2 for Zposition: a joint that
      // lists X and Z gets 1 + 4 = 5.
      for (const BvhChannel c : joint.channels) {
        if (static_cast<int>(c) < 3)
          track.translationAxes =
              static_cast<unsigned char>(track.translationAxes | (1 << static_cast<int>(c)));
      }
      area_->segments.push_back(std::move(track));
      FrameLineIndex::Track values;
      values.firstValue = joint.firstValue;
      values.count = static_cast<int>(joint.channels.size());
      for (std::size_t c = 0; c < joint.channels.size(); ++c)
        values.channels[c] = static_cast<std::uint8_t>(joint.channels[c]);
      tracks_.push_back(values);
      HtrScanName listed;
      listed.line = joint.line;
      listed.listings = 1;
      listed.nonZeroBase =
          joint.offset[0] != 0.0f || joint.offset[1] != 0.0f || joint.offset[2] != 0.0f;
      // The base pose the check compares the first rows with (rows-hold-pose).
      for (int k = 0; k < 3; ++k) listed.base[k] = joint.offset[k];
      capture_->notes.names.push_back(listed);
      HtrScanTrack noted;
      noted.headerLine = joint.line;
      noted.sections = 1;
      capture_->notes.tracks.push_back(std::move(noted));
    }
    area_->nameCount = static_cast<int>(area_->segmentNames.size());
    values_.assign(static_cast<std::size_t>(capture_->valuesPerFrame), 0.0f);
    // readFrameRows works from this copy, as the Reader itself is gone by the time rows are
    // fetched.
    if (index_) index_->tracks = tracks_;
    if (silent > 0) {
      // A warning when no joint has channels: then nothing converts.
      const bool none = area_->segments.empty();
      add("bvh-no-channels", none ? BVH_WARNING : BVH_NOTE,
          std::to_string(silent) + (silent == 1 ? " joint has" : " joints have") +
              " no channels, first " + quoted(firstSilent->name) +
              (none ? ": no motion file is written"
                    : ": it keeps its OFFSET and gets no motion file"),
          firstSilent->line, silent);
    }
  }

  // Text kept in the area for the notes' entries (room reserved by makeTracks).
  std::string_view keep(std::string_view value) {
    // When the reserved room is used up, as repeated header lines can cause, the result is an
    // empty view. Growing the text instead could move it away from under the segment names.
    const std::size_t at = area_->text.size();
    if (at + value.size() + 1 > area_->text.capacity()) return {};
    area_->text.insert(area_->text.end(), value.begin(), value.end());
    area_->text.push_back('\n');
    return {area_->text.data() + at, value.size()};
  }

  // The rest of `line` after the words of `label` and a colon (optional, and
  // may touch the last word), when the line starts with them.
  static bool labelled(std::string_view line, std::initializer_list<std::string_view> label,
                       std::string_view* rest) {
    // White space between the words is optional, so "FrameTime:" matches as "Frame Time:" does.
    // "Frames: 10" does not match Frame and Time, because "s" follows "Frame". *rest is set only
    // on a match.
    std::size_t i = 0;
    for (const std::string_view word : label) {
      while (i < line.size() && text::isCSpace(line[i])) ++i;
      if (line.size() - i < word.size() || !equalsIgnoringCase(line.substr(i, word.size()), word))
        return false;
      i += word.size();
    }
    while (i < line.size() && text::isCSpace(line[i])) ++i;
    if (i < line.size() && line[i] == ':') ++i;
    *rest = line.substr(i);
    return true;
  }

  void motionLine(std::string_view line, std::uint64_t at) {
    std::string_view rest;
    // This line ends the header even when its value is unusable: whatever follows is read as
    // frames.
    if (labelled(line, {"Frame", "Time"}, &rest)) {
      splitWords(rest, &words_);
      double value = 0.0;
      capture_->frameTimeLine = lineNumber_;
      // The value must be above 0 because the rate is its inverse: a Frame Time of 0.04 seconds
      // gives a rate of 25.
      if (words_.size() == 1 && text::parseWholeReal(words_[0], &value) && value > 0.0) {
        capture_->hasFrameTime = true;
        capture_->frameTime = value;
        char buffer[text::SHORTEST_TEXT_SIZE];
        const char* end = text::formatShortest(buffer, buffer + sizeof buffer, 1.0 / value);
        if (end) {
          HtrScanEntry& rate = capture_->notes.dataFrameRate;
          rate.present = true;
          rate.value = keep(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
          rate.line = lineNumber_;
        }
      } else {
        warn("bvh-frame-time", "Frame Time on " + onLine(lineNumber_) +
                                   " is not a positive number of seconds: the capture declares "
                                   "no rate");
      }
      phase_ = Phase::FRAMES;
      return;
    }
    if (labelled(line, {"Frames"}, &rest)) {
      splitWords(rest, &words_);
      capture_->hasFrames = true;
      capture_->framesLine = lineNumber_;
      std::int32_t value = 0;
      if (words_.size() != 1 || !text::parseWholeInt(words_[0], &value) || value < 0) {
        warn("bvh-frame-count", "Frames on " + onLine(lineNumber_) +
                                    " is not a whole number from 0 up: the frames are counted");
        // The count falls back to the lines found, yet numFrames below still records this line.
        // That keeps settle() from also reporting that there is no Frames line.
        capture_->hasFrames = false;
      } else {
        capture_->declaredFrames = value;
      }
      HtrScanEntry& frames = capture_->notes.numFrames;
      frames.present = true;
      // Cut to 20 characters, so that one long word does not use up the room makeTracks reserved.
      frames.value = keep(words_.empty() ? std::string_view() : words_[0].substr(0, 20));
      frames.line = lineNumber_;
      return;
    }
    splitWords(line, &words_);
    if (words_.empty()) return;
    // A number here means the frames begin without a Frame Time. This line is already the first
    // frame, so it is handed on at once; otherwise one frame would be lost.
    if (startsNumber(words_[0][0])) {
      warn("bvh-frame-time", "no Frame Time before the first frame on " + onLine(lineNumber_) +
                                 ": the capture declares no rate");
      phase_ = Phase::FRAMES;
      frameLine(line, at);
      return;
    }
    warn("bvh-unknown-word", "a word MOTION does not know, first " + quoted(words_[0]) +
                                 ": the rest of its line is ignored");
  }

  // Parses the line's values into values_, warns of what does not fit, then either records where
  // the line lies or appends a row to every track.
  void frameLine(std::string_view line, std::uint64_t at) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* p = begin;
    while (p < end && text::isCSpace(*p)) ++p;
    if (p == end) return;  // a blank line
    // Every line that is not blank counts, stored or not, so that settle() can compare the total
    // with the declared number.
    const long long frame = capture_->frameLines++;
    // With 2 frames declared and 3 lines present, frames 0 and 1 are stored; the third is still
    // parsed, so its faults are reported.
    const bool stored =
        !(capture_->hasFrames && frame >= capture_->declaredFrames) && frame <= MAX_FRAME_NUMBER;
    if (frame == 0 && leftRows()) chooseMarks();
    // Marks while their count fits the record's 32-bit places.
    const bool marking = stored && leftRows();
    // The room kept back is that of a full line's marks, so a line that starts taking marks can
    // finish them and markAt still fits 32 bits.
    const bool stepping = marking && index_->marks.size() < UINT32_MAX - wantedMarks_;
    // Pushed for every recorded line, even one without marks, since readFrameRows uses the same
    // line number for markAt as for start.
    if (marking) index_->markAt.push_back(static_cast<std::uint32_t>(index_->marks.size()));
    const long long wanted = capture_->valuesPerFrame;
    float* const values = values_.data();
    long long bad = 0;
    long long given = 0;
    double value = 0.0;
    p = begin;
    const char* marked = begin;  // where the last mark's search began
    const auto step = [&marked](const char* to) {
      const auto bytes = static_cast<std::size_t>(to - marked);
      marked = to;
      // A distance too large for 16 bits is stored as BVH_MARK_FAR. The starting point has moved
      // on all the same, so the next mark is measured from here.
      return bytes < BVH_MARK_FAR ? static_cast<std::uint16_t>(bytes) : BVH_MARK_FAR;
    };
    for (;;) {
      // The mark is taken before the value is read, so it points just behind the previous value.
      // With 70 channels and a mark every 32 values, marks fall before values 32 and 64, and none
      // at 0 or past the last channel.
      if (stepping && given % markValues_ == 0 && given > 0 && given < wanted)
        index_->marks.push_back(step(p));
      if (!nextValue(&p, end, &value, &bad)) break;
      if (given < wanted) values[given] = narrowToFloat(value);
      ++given;
    }
    // values_ is shared by all frame lines; without this a short line would repeat the previous
    // frame's values.
    for (long long v = given; v < wanted; ++v) values[v] = 0.0f;

    if (bad > 0) {
      warn("bvh-not-a-number", "a value of a frame that is no number reads as 0", bad);
    }
    if (given != wanted) {
      warn("bvh-frame-values", "a frame line with " + std::to_string(given) + " values where " +
                                   std::to_string(wanted) +
                                   " channels are declared: missing ones read as 0, extra ones "
                                   "are ignored");
    }
    if (!stored) return;
    // The five lists of the index grow together, one entry per stored line. The hash covers the
    // line without its line end, the same bytes readFrameRows hashes.
    if (marking) {
      index_->start.push_back(at);
      index_->length.push_back(static_cast<std::uint32_t>(line.size()));
      index_->line.push_back(lineNumber_);
      index_->hash.push_back(bvhFrameLineHash(line.data(), line.size()));
      return;
    }
    // Without an index the rows are kept in memory, and each row's line number goes to the notes
    // entry of the same track.
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
      const FrameLineIndex::Track& track = tracks_[t];
      area_->segments[t].rows.push_back(trackRow(track, values + track.firstValue, frame));
      capture_->notes.tracks[t].rowLines.push_back(lineNumber_);
    }
  }

  // Every how many values a frame line's mark is kept (BVH_MARK_BYTES), once
  // the channels and the declared frames are known.
  void chooseMarks() {
    // Without a declared count, or with one above the limit, the highest possible number of frames
    // is assumed, so the marks are spaced for the worst case.
    const long long frames = capture_->hasFrames && capture_->declaredFrames <= MAX_FRAME_NUMBER
                                 ? capture_->declaredFrames
                                 : MAX_FRAME_NUMBER + 1LL;
    const long long values = capture_->valuesPerFrame;
    int every = BVH_MARK_VALUES_MIN;
    // The spacing doubles until the marks of all frames, 2 bytes each, fit the allowance: 1000
    // frames of 96 values with a mark every 32 need 1000 * 3 * 2 = 6000 bytes. Stopping at 1 << 30
    // keeps the doubling within int.
    while (every < (1 << 30) &&
           frames * (values / every) * static_cast<long long>(sizeof(std::uint16_t)) >
               static_cast<long long>(BVH_MARK_BYTES))
      every *= 2;
    markValues_ = every;
    index_->markValues = every;
    // The last value is left out of the division because no mark follows a full line: 64 values
    // with a mark every 32 have one mark, before value 32.
    wantedMarks_ = values > 0 ? static_cast<std::uint32_t>((values - 1) / every) : 0;
  }

  // The frame count, and what the frames say of the position channels.
  void settle() {
    // The lower of the declared and the found number is converted: 100 declared with 98 lines
    // gives 98. A mismatch is a warning, not a refusal.
    const long long lines = capture_->frameLines;
    long long frames = lines;
    if (capture_->hasFrames && capture_->declaredFrames != lines) {
      frames = capture_->declaredFrames < lines ? capture_->declaredFrames : lines;
      add("bvh-frame-count", BVH_WARNING,
          "Frames on " + onLine(capture_->framesLine) + " declares " +
              std::to_string(capture_->declaredFrames) + " frames while " + std::to_string(lines) +
              " frame lines follow: " + std::to_string(frames) + " are converted",
          capture_->framesLine, 1);
    } else if (!capture_->hasFrames && capture_->notes.numFrames.line == 0) {
      add("bvh-frame-count", BVH_WARNING,
          "no Frames line: the " + std::to_string(lines) + " frame lines present are converted", 0,
          1);
    }
    // Frame numbers run from 0 to MAX_FRAME_NUMBER, which makes one frame more than that number.
    area_->frameCount =
        static_cast<int>(frames > MAX_FRAME_NUMBER + 1LL ? MAX_FRAME_NUMBER + 1LL : frames);
    if (leftRows()) {
      // The lists are complete now, so the spare capacity left by their growth is given back; the
      // index lives on with the area.
      index_->start.shrink_to_fit();
      index_->length.shrink_to_fit();
      index_->line.shrink_to_fit();
      index_->hash.shrink_to_fit();
      index_->markAt.shrink_to_fit();
      index_->marks.shrink_to_fit();
    }
    // With no stored frame there is no first or last line to take, and the tracks stay without
    // pieces.
    if (leftRows() && !index_->start.empty()) {
      // Each track one piece of every stored frame, left in the file.
      const std::size_t stored = index_->start.size();
      // The piece is the same for all tracks because each frame line holds every joint's values;
      // its byte range runs from the first stored line to the end of the last.
      RowPiece piece;
      piece.rowCount = stored;
      piece.begin = index_->start.front();
      piece.end = index_->start.back() + index_->length.back();
      piece.firstLine = index_->line.front();
      piece.highestFrame = static_cast<std::int32_t>(stored - 1);
      piece.lastFrame = piece.highestFrame;
      piece.kept = false;
      for (SegmentTrack& track : area_->segments) track.pieces.assign(1, piece);
    }
  }

  void structure(const char* what) {
    refuse("bvh-structure", lineNumber_,
           std::string(what) + " on " + onLine(lineNumber_) + ": the capture is refused");
  }

  // Only the first refusal is recorded. It does not leave the calling method, so callers return
  // right after it; the loops in feed and hierarchyWords then end on the phase.
  void refuse(const char* code, int line, std::string message) {
    if (capture_->refused) return;
    capture_->refused = true;
    capture_->faults.push_back({code, BVH_REFUSAL, std::move(message), line, 1});
    phase_ = Phase::STOPPED;
  }

  // A warning or note counted once per code, its first message and line kept.
  void add(const char* code, int level, std::string message, int line, long long count) {
    // A fault repeated on thousands of frame lines stays one entry with a growing count.
    for (BvhFault& fault : capture_->faults) {
      if (fault.code == code) {
        fault.count += count;
        return;
      }
    }
    capture_->faults.push_back({code, level, std::move(message), line, count});
  }
  void warn(const char* code, std::string message, long long count = 1) {
    add(code, BVH_WARNING, std::move(message), lineNumber_, count);
  }
  void note(const char* code, std::string message, int line, long long count) {
    add(code, BVH_NOTE, std::move(message), line, count);
  }

  // Both marks are negative, so pending_ can hold them beside joint indexes, which start at 0.
  static constexpr int NONE = -1;
  static constexpr int END_SITE = -2;

  WorkArea* area_;
  BvhCapture* capture_;
  Phase phase_ = Phase::START;
  // Raised before each line is read, so during readLine it is the current line, counted from 1.
  int lineNumber_ = 0;
  bool afterCr_ = false;
  std::vector<char> carry_;
  // Views into the current line, refilled for each line that is split; they must not be used after
  // readLine returns.
  std::vector<std::string_view> words_;
  // The innermost open block is last. An empty list means the hierarchy is at its top level.
  std::vector<Block> blocks_;
  int pending_ = NONE;            // a joint (its index) or End Site whose "{" is still to come
  std::uint64_t carryStart_ = 0;  // the file offset of the line held over
  std::vector<float> values_;     // the current frame line's, one per declared channel
  std::vector<FrameLineIndex::Track> tracks_;
  std::uint32_t wantedMarks_ = 0;          // the marks of a full frame line
  int markValues_ = BVH_MARK_VALUES_MIN;   // every how many values a mark is kept
  std::shared_ptr<FrameLineIndex> index_;  // where the rows left in the file lie
};

}  // namespace

// The list has to name every code that Reader passes to refuse(); a new refusal code must be added
// here as well.
bool bvhRefusalCode(std::string_view code) {
  for (const char* refusal :
       {"bvh-empty-hierarchy", "bvh-too-deep", "bvh-unknown-channel", "bvh-bad-channels",
        "bvh-structure", "bvh-no-motion", "bvh-line-too-long"})
    if (code == refusal) return true;
  return false;
}

// Judges by the first word alone, in any letter case, after an optional byte order mark and white
// space. A NUL also ends the word, and empty input gives false.
bool bvhIsCapture(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  std::size_t i = 0;
  while (i < head.size() && text::isCSpace(head[i])) ++i;
  std::size_t end = i;
  while (end < head.size() && !text::isCSpace(head[end]) && head[end] != '\0') ++end;
  return equalsIgnoringCase(head.substr(i, end - i), "HIERARCHY");
}

// Looks at no more than the first 256 bytes, so HIERARCHY must be complete within them. A file
// that cannot be opened gives false, and after a read error the bytes already read decide.
bool bvhFileIsCapture(const char* path) {
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char head[256];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  (void)::close(fd);
  // The first word whole: a longer one is no HIERARCHY.
  return bvhIsCapture(std::string_view(head, got));
}

// Reads a whole text in one block. No index is passed, so all rows are held in memory and no file
// stays open.
void bvhReadText(std::string_view text, WorkArea* area, BvhCapture* capture) {
  area->source.close();
  area->readError = 0;
  Reader reader(area, capture);
  (void)reader.feed(text.data(), text.size());
  reader.finish();
}

// Folds the 64-bit hash to 32 bits by mixing its upper half into the lower, so both halves count.
// Reading and fetching again must use this same function, or every line would seem changed.
std::uint32_t bvhFrameLineHash(const char* line, std::size_t size) {
  const std::uint64_t hash = htrHashBytes(HTR_HASH_SEED, line, size);
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Returns 0 only when the file cannot be opened. A read that fails midway still gives 1, with
// area->readError set and the text before the failure read as if it ended there.
int bvhReadFile(const char* path, WorkArea* area, BvhCapture* capture, std::size_t streamBytes) {
  area->source.close();
  area->readError = 0;
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved before anything else runs, since later calls may change errno.
    const int error = errno;
    // Made only for its constructor, which clears the area and the capture of earlier results.
    Reader empty(area, capture);
    area->readError = error;
    return 0;
  }
  struct stat info {};
  // Rows are left only in a regular file, which can be read again at any offset, unlike a pipe. A
  // streamBytes of 0 counts as 1, so an empty file does not qualify.
  const bool left = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    static_cast<std::uint64_t>(info.st_size) >= (streamBytes > 0 ? streamBytes : 1);
  Reader reader(area, capture, left ? std::make_shared<FrameLineIndex>() : nullptr);
  std::vector<char> block(READ_BLOCK);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) area->readError = errno;
    if (n <= 0) break;
    if (!reader.feed(block.data(), static_cast<std::size_t>(n))) break;
  }
  reader.finish();
  // finish() has to run before this test, because on a refusal it clears the read function and the
  // file is then closed.
  if (area->frameLines.read) {
    // Open for as long as the area holds the rows left in it.
    area->source = HtrSource(fd, static_cast<std::uint64_t>(info.st_size));
  } else {
    (void)::close(fd);
  }
  return 1;
}

// Turns each joint into one segment at the same index, so parent numbers carry over unchanged.
void bvhSkeleton(const BvhCapture& capture, HtrSkeleton* skeleton) {
  *skeleton = HtrSkeleton{};
  skeleton->calibrationUnits = BVH_ASSUMED_UNITS;
  for (const BvhJoint& joint : capture.joints) {
    HtrSegment segment;
    segment.name = joint.name;
    segment.parent = joint.parent;
    for (int k = 0; k < 3; ++k) segment.baseTranslation[k] = joint.offset[k];
    if (joint.hasEndSite) {
      const double x = joint.endSite[0], y = joint.endSite[1], z = joint.endSite[2];
      // The bone's length is the distance from the joint to its End Site: 3, 4, 0 gives 5. Joints
      // without an End Site keep the default length.
      segment.boneLength = narrowToFloat(std::sqrt(x * x + y * y + z * z));
      segment.hasEnd = true;
      for (int k = 0; k < 3; ++k) segment.end[k] = joint.endSite[k];
    }
    segment.inHierarchy = true;
    segment.hasBasePosition = true;
    skeleton->segments.push_back(std::move(segment));
    // The file's order already puts parents before children, so the list is simply 0, 1, 2 and so
    // on.
    skeleton->parentsFirst.push_back(static_cast<int>(skeleton->parentsFirst.size()));
  }
  // hasFrameTime is set only for a value above 0, so this does not divide by zero.
  if (capture.hasFrameTime) skeleton->frameRate = 1.0 / capture.frameTime;
}

}  // namespace pellmora

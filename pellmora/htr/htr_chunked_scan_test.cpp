// The scan in chunks on several threads gives what the scan word by word
// gives: the same rows, takes, header values and notes, for chunks of every
// size down to one byte, so that chunk ends fall inside words, rows, comments,
// CR LF pairs and headers. So does the scan from the open file, its rows read
// back from it, and the skeleton of the lines it kept.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pellmora/htr/htr_chunks.h"
#include "pellmora/htr/htr_rows.h"
#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/htr/htr_skeleton.h"
#include "pellmora/htr/internal/file_scan.h"
#include "pellmora/htr/work_area.h"
#include "pellmora/testing/scan_difference.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/shared_samples.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

void expectSameNotes(const HtrScanNotes& a, const HtrScanNotes& b) {
  EXPECT_EQ(testing::notesDifference(a, b), "");
}

void expectSameScan(const WorkArea& a, const WorkArea& b) {
  EXPECT_EQ(testing::scanDifference(a, b), "");
}

// Scans `text` word by word and in chunks of every size in `chunkSizes` on
// `threads` threads, with and without notes, and compares the results. The
// chunked areas read the very same bytes, so their names point at the same text.
void expectChunksAgree(const std::string& text, const std::vector<std::size_t>& chunkSizes,
                       int threads) {
  auto reference = std::make_unique<WorkArea>();
  reference->text.assign(text.begin(), text.end());
  HtrScanNotes referenceNotes;
  const int sections = htrScanNoted(reference.get(), &referenceNotes);
  auto plain = std::make_unique<WorkArea>();
  for (const std::size_t chunk : chunkSizes) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk) + " bytes on " + std::to_string(threads) +
                 " threads");
    auto chunked = std::make_unique<WorkArea>();
    chunked->text.swap(reference->text);
    HtrScanNotes notes;
    EXPECT_EQ(htrScanInChunks(chunked.get(), &notes, threads, chunk), sections);
    expectSameNotes(referenceNotes, notes);
    plain->text.swap(chunked->text);
    EXPECT_EQ(htrScanInChunks(plain.get(), nullptr, threads, chunk), sections);
    reference->text.swap(plain->text);
    expectSameScan(*reference, *chunked);
    expectSameScan(*reference, *plain);
  }
}

// Texts that reach what the scan reads across lines: headers and keywords
// inside rows, entries whose value is on a later line, comments, each line
// end, takes, frames out of range, short, long and cut rows.
constexpr char WITH_NUL[] =
    "HTR\n[A]\n1 1 1 1 1 1 1\n[BasePosition]\nA 0 0 0 0 0 0 1\nA 1 1 1 1 1 1 1\n"
    "[A]\n1 2 2 2 2 2 2\n2 3 3 3 3 3 3\0 4 4 4 4 4 4\n";

const std::vector<std::string>& edgeTexts() {
  static const std::vector<std::string> texts = {
      std::string("HTR\nNumFrames 3\nEulerRotationOrder XYZ RotationUnits Radians\n"
                  "[BasePosition]\nA 0 0 0 0 0 0 1\nB 1 0 0 0 0 0 1 9 9\n[A]\n1 1 2 3 4 5 6 1\n"
                  "2 1 2 3 4 5 6 1 1 1\n3 1 2\n[B] 1 9 9 9 9 9 9\n2 9999999 0 0 0 0 0\n"),
      // keywords and headers inside a section, a value on the next line
      std::string("x [BasePosition] A 1 2 3 4 5 6 7\n[A]\n1 1 1 1 1 1 1\n2 2 NumFrames\n7\n"
                  "3 3 3 3 3 3 3\n[A] 0 5 5 5 5 5 5\n[Other]\n1 1 1\n[A]\n4 4 4 4 4 4 4 1 2\n"
                  "EulerRotationOrder\n\nZXY 5 5"),
      // CR, CRLF and lone-CR line ends, comments, blank lines, tabs and form feeds
      std::string("HTR\r\n# comment [A]\r\n[BasePosition]\r\nA\t0 0 0 0 0 0 1\r\n\r\n[A]\r\n"
                  "1 1 1 1 1 1 1 # x\r\n2 2 2 2\v2 2 2\r3 3 3 3 3 3 3\n\n4 4 4 4 4\f4 4\r\n#\n"
                  "5 5 5 5 5 5 5 2"),
      // header entries the conversion reads past, one waiting over a row's line end
      std::string("[Header]\nDataFrameRate\n30 CalibrationUnits mm ScaleFactor [BasePosition]\n"
                  "A 0 0 0 0 0 0 1\nGlobalAxisofGravity Y BoneLengthAxis\n[A]\n1 1 1 1 1 1 1\n"
                  "[SegmentNames&Hierarchy]\nA GLOBAL\nNumSegments\n1 2 3\n[A]\n0 0 0 0 0 0 0\n"
                  "1 1 1 1 1 1 1\n[EndOfFile]\n"),
      // frames below the base, above the limit and skipped, then takes
      std::string("HTR NumFrames 2\n[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n[A]\n"
                  "0 1 1 1 1 1 1\n1 2 2 2 2 2 2\n-1 3 3 3 3 3 3\n250001 4 4 4 4 4 4\n250000 5\n"
                  "[B]\n0\n[A]\n0 6 6 6 6 6 6\n[B]\n1 7 7 7 7 7 7\n[A]\n5 8 8 8 8 8 8\n[A]\n"),
      // a section before its name is listed, a name listed twice, a NUL
      std::string(WITH_NUL, sizeof WITH_NUL - 1),
      // no line end at all, and one at the very end only
      std::string("HTR [BasePosition] A 0 0 0 0 0 0 1 [A] 1 2 3 4 5 6 7 8 9 10"),
      std::string("HTR [BasePosition]\nA 0 0 0 0 0 0 1 [A] 1 2 3 4 5 6 7 8 9 10\n"),
      std::string(),
      std::string("HTR"),
      std::string("HTR\n"),
      std::string("\n\n\n"),
  };
  return texts;
}

TEST(HtrChunkedScan, EdgeTextsAgreeForEveryChunkSize) {
  std::vector<std::size_t> sizes;
  for (std::size_t size = 1; size <= 48; ++size) sizes.push_back(size);
  for (const std::string& text : edgeTexts()) {
    SCOPED_TRACE(text);
    for (const int threads : {2, 3, 8}) expectChunksAgree(text, sizes, threads);
  }
}

// A capture of many segments, takes, resumed sections and every row kind,
// its lines drawn at random.
std::string randomCapture(unsigned seed) {
  std::mt19937 random(seed);
  const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
  const char* const names[] = {"Hips", "Chest", "L_Arm", "R_Arm", "Head"};
  const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", " # note\n"};
  std::string text = "HTR_FILE\nNumFrames 40\nDataFrameRate 60\n[BasePosition]\n";
  for (const char* name : names) text += std::string(name) + " 1 2 3 0 0 0 10\n";
  int frame = 1;
  for (int section = 0; section < 60; ++section) {
    text += std::string("[") + names[pick(5)] + "]" + (pick(4) == 0 ? " " : "\n");
    if (pick(5) == 0) frame = pick(3);
    for (int row = pick(30); row > 0; --row) {
      text += std::to_string(frame++);
      const int words = pick(10) == 0 ? pick(12) : 7;
      for (int w = 0; w < words; ++w) {
        const int kind = pick(40);
        text += kind == 0   ? " 9999999"
                : kind == 1 ? " 1e3"
                            : " " + std::to_string(pick(2000) - 1000);
      }
      if (pick(60) == 0) text += pick(2) ? " NumFrames 50" : " RotationUnits Radians";
      text += ends[pick(5)];
    }
  }
  return text;
}

TEST(HtrChunkedScan, RandomCapturesAgree) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectChunksAgree(randomCapture(seed), {7, 61, 333, 4096}, 1 + static_cast<int>(seed % 8));
  }
}

// The shared captures that can be read, by name; none when they are not there.
std::vector<std::pair<std::string, std::string>> sharedCaptures() {
  std::vector<std::pair<std::string, std::string>> captures;
  const std::string dir = testing::htrSamplesDir();
  for (const char* name : {"egnaro_skel_anim.htr", "maya_export.htr", "xbot_anim1.HTR"}) {
    std::string text = testing::readFile(dir + "/" + name);
    if (!text.empty()) captures.emplace_back(name, std::move(text));
  }
  return captures;
}

TEST(HtrChunkedScan, SharedCapturesAgree) {
  const auto captures = sharedCaptures();
  if (captures.empty()) GTEST_SKIP() << "no shared capture in " << testing::htrSamplesDir();
  for (const auto& [name, text] : captures) {
    SCOPED_TRACE(name);
    expectChunksAgree(text, {97, 4093, 65536}, 4);
  }
}

// The public scans on several threads: a text of less than two chunks is read
// word by word, a larger one in chunks, both as on one thread.
TEST(HtrChunkedScan, PublicScansOnThreadsAgree) {
  std::string text = randomCapture(99);
  while (text.size() < 3 * HTR_SCAN_CHUNK_BYTES) text += randomCapture(100);
  for (const std::string& t : {randomCapture(7), text}) {
    auto one = std::make_unique<WorkArea>();
    auto eight = std::make_unique<WorkArea>();
    one->text.assign(t.begin(), t.end());
    HtrScanNotes notesOne;
    HtrScanNotes notesEight;
    const int sections = htrScanNoted(one.get(), &notesOne, 1);
    eight->text.swap(one->text);
    EXPECT_EQ(htrScanNoted(eight.get(), &notesEight, 8), sections);
    expectSameNotes(notesOne, notesEight);
    EXPECT_EQ(htrScan(eight.get(), 8), sections);
    one->text.swap(eight->text);
    expectSameScan(*one, *eight);
  }
}

// What the skeleton reader makes of a scanned capture, in one line per fact.
std::string skeletonOf(const WorkArea& area, const HtrScanNotes& notes) {
  HtrSkeleton skeleton;
  std::string error;
  std::string out =
      std::to_string(htrReadCaptureSkeleton(&area, notes, &skeleton, &error)) + " " + error + "\n";
  for (const HtrSegment& s : skeleton.segments) {
    out += s.name + " " + std::to_string(s.parent) + " " + std::to_string(s.inHierarchy) +
           std::to_string(s.hasBasePosition) + " " + std::to_string(s.boneLength);
    for (const float v : s.baseTranslation) out += " " + std::to_string(v);
    for (const float v : s.baseRotation) out += " " + std::to_string(v);
    out += "\n";
  }
  for (const std::string& w : skeleton.warnings) out += w + "\n";
  out += skeleton.calibrationUnits + " " + std::to_string(skeleton.frameRate) + " " +
         std::to_string(skeleton.scaleFactor) + " " + std::to_string(skeleton.gravityAxis) +
         std::to_string(skeleton.boneLengthAxis) + "\n";
  return out;
}

// Scans `text` in memory, and from a file of it in chunks of every size in
// `chunkSizes` on `threads` threads, with and without notes, and compares:
// the scans, the rows read back, the bytes read and the skeleton.
void expectFileScansAgree(const std::string& text, const std::vector<std::size_t>& chunkSizes,
                          int threads) {
  const testing::ScratchDir scratch;
  const std::string path = scratch.path("capture.htr");
  testing::writeFile(path, text);
  auto memory = std::make_unique<WorkArea>();
  ASSERT_EQ(htrLoadFile(memory.get(), path.c_str()), 1);
  HtrScanNotes memoryNotes;
  const int sections = htrScanNoted(memory.get(), &memoryNotes);
  const std::string skeleton = skeletonOf(*memory, memoryNotes);
  for (const std::size_t chunk : chunkSizes) {
    SCOPED_TRACE("file chunks of " + std::to_string(chunk) + " bytes on " +
                 std::to_string(threads) + " threads");
    auto streamed = std::make_unique<WorkArea>();
    ASSERT_EQ(htrOpenInChunks(streamed.get(), path.c_str(), nullptr, threads, 1), 1);
    if (text.empty()) {
      EXPECT_FALSE(streamed->source.open());  // nothing to stream: loaded, empty
    } else {
      ASSERT_TRUE(streamed->source.open());
    }
    HtrScanNotes notes;
    EXPECT_EQ(htrScanInChunks(streamed.get(), &notes, threads, chunk), sections);
    EXPECT_EQ(testing::streamedDifference(*memory, &memoryNotes, *streamed, &notes), "");
    EXPECT_EQ(skeletonOf(*streamed, notes), skeleton);
    EXPECT_EQ(htrScanInChunks(streamed.get(), nullptr, threads, chunk), sections);
    EXPECT_EQ(testing::streamedDifference(*memory, nullptr, *streamed, nullptr), "");
    std::vector<HtrTake> expected;
    std::vector<HtrTake> takes;
    htrTakes(memory.get(), sections, 0, &expected);
    htrTakes(streamed.get(), sections, 0, &takes);
    ASSERT_EQ(takes.size(), expected.size());
    for (std::size_t t = 0; t < takes.size(); ++t) {
      EXPECT_EQ(takes[t].firstRow, expected[t].firstRow);
      EXPECT_EQ(takes[t].rowCount, expected[t].rowCount);
      EXPECT_EQ(takes[t].frameCount, expected[t].frameCount);
    }
    // Each segment's rows, asked of either storage alike.
    for (int s = 0; s < sections; ++s) {
      const RowSource whole(memory.get(), s);
      const RowSource left(streamed.get(), s);
      EXPECT_EQ(left.count(), whole.count()) << s;
      EXPECT_EQ(left.frameSpan(0, left.count()), whole.frameSpan(0, whole.count())) << s;
    }
  }
}

TEST(HtrFileScan, EdgeTextsAgreeForEveryChunkSize) {
  std::vector<std::size_t> sizes;
  for (std::size_t size = 1; size <= 48; ++size) sizes.push_back(size);
  sizes.push_back(HTR_SCAN_CHUNK_BYTES);
  for (const std::string& text : edgeTexts()) {
    SCOPED_TRACE(text);
    for (const int threads : {1, 3, 8}) expectFileScansAgree(text, sizes, threads);
  }
}

TEST(HtrFileScan, RandomCapturesAgree) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectFileScansAgree(randomCapture(seed), {5, 61, 333, 4096}, 1 + static_cast<int>(seed % 8));
  }
}

TEST(HtrFileScan, SharedCapturesAgree) {
  const auto captures = sharedCaptures();
  if (captures.empty()) GTEST_SKIP() << "no shared capture in " << testing::htrSamplesDir();
  for (const auto& [name, text] : captures) {
    SCOPED_TRACE(name);
    expectFileScansAgree(text, {97, 65536}, 4);
  }
}

// A capture whose every line must be kept, beyond the room a scan from the
// file gives them, is loaded and scanned whole instead, with the same results.
TEST(HtrFileScan, CaptureOfLinesBeyondTheKeptRoomIsScannedWhole) {
  std::string text = "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1\n";
  // Each line holds a keyword, so each is read word by word and kept.
  while (text.size() < (std::size_t{17} << 20)) text += "2 2 2 2 2 2 2 NumFrames 3\n";
  text += "[A]\n3 3 3 3 3 3 3\n";
  const testing::ScratchDir scratch;
  const std::string path = scratch.path("capture.htr");
  testing::writeFile(path, text);
  auto memory = std::make_unique<WorkArea>();
  ASSERT_EQ(htrLoadFile(memory.get(), path.c_str()), 1);
  HtrScanNotes memoryNotes;
  const int sections = htrScanNoted(memory.get(), &memoryNotes, 4);
  auto streamed = std::make_unique<WorkArea>();
  ASSERT_EQ(htrOpenInChunks(streamed.get(), path.c_str(), nullptr, 4, 1), 1);
  ASSERT_TRUE(streamed->source.open());
  HtrScanNotes notes;
  EXPECT_EQ(htrScanNoted(streamed.get(), &notes, 4), sections);
  EXPECT_FALSE(streamed->source.open());
  EXPECT_EQ(streamed->text.size(), text.size());
  EXPECT_EQ(testing::streamedDifference(*memory, &memoryNotes, *streamed, &notes), "");
}

// A capture that changes after its scan no longer reads back: its rows are
// refused (EIO) instead of being converted from other lines than were scanned.
// Also a rewrite of the same size whose times are put back (as a file system of
// one-second times or a writer through a shared mapping leaves them): the rows'
// bytes are compared, not the file's times.
TEST(HtrFileScan, RowsOfACaptureChangedSinceTheScanAreRefused) {
  const testing::ScratchDir scratch;
  const std::string path = scratch.path("capture.htr");
  const std::string text =
      "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n3 3 3 3 3 3 3\n";
  const struct {
    const char* what;
    std::string now;
  } changes[] = {
      {"cut short", text.substr(0, text.size() - 10)},
      {"a row gone",
       "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n\n\n\n\n\n\n\n\n"},
      {"a keyword in a row",
       "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1\n2 2 2 2 2 2 [B]\n3 3 3 3 3 3 "
       "3\n"},
      {"other frames",
       "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n4 3 3 3 3 3 3\n"},
      {"a value, the same size",
       "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1\n2 2 2 7 2 2 2\n3 3 3 3 3 3 3\n"},
      {"the last value, the same size",
       "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1\n2 2 2 2 2 2 2\n3 3 3 3 3 3 4\n"},
      {"two rows swapped",
       "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 2 2 2 2 2 2\n2 1 1 1 1 1 1\n3 3 3 3 3 3 3\n"},
      {"a value moved within its row",
       "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1\n2 2 2 2 2 22 \n3 3 3 3 3 3 3\n"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    for (const bool noted : {false, true}) {
      testing::writeFile(path, text);
      struct stat before {};
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
      auto area = std::make_unique<WorkArea>();
      ASSERT_EQ(htrOpenInChunks(area.get(), path.c_str(), nullptr, 1, 1), 1);
      HtrScanNotes notes;
      ASSERT_EQ(noted ? htrScanNoted(area.get(), &notes) : htrScan(area.get()), 1);
      const HtrScanNotes* readNotes = noted ? &notes : nullptr;
      HtrRows rows;
      ASSERT_EQ(htrReadRows(area.get(), readNotes, 0, 0, 3, &rows), 0);
      EXPECT_EQ(rows.count, 3u);
      testing::writeFile(path, change.now);  // the same file, written over in place
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      EXPECT_EQ(htrReadRows(area.get(), readNotes, 0, 0, 3, &rows), EIO);
      // Any stretch of the rows reads the piece whole, so also one row the change missed.
      EXPECT_EQ(htrReadRows(area.get(), readNotes, 0, 0, 1, &rows), EIO);
    }
  }
}

// The lines a scan from the file keeps are read again once it ends: a change to one (a
// header value, the same size) is seen, as is a file cut short; the same bytes pass.
TEST(HtrFileScan, KeptLinesAreReadAgainAfterTheScan) {
  const testing::ScratchDir scratch;
  const std::string path = scratch.path("capture.htr");
  const std::string text =
      "HTR\n[Header]\nEulerRotationOrder ZYX\n[BasePosition]\n  A 0 0 0 0 0 0 1\n[A]\n"
      "1 1 1 1 1 1 1\n# a comment row\n2 2 2 2 2 2 2 [B]\n3 3 3 3 3 3 3\n";
  testing::writeFile(path, text);
  auto area = std::make_unique<WorkArea>();
  ASSERT_EQ(htrOpenInChunks(area.get(), path.c_str(), nullptr, 1, 1), 1);
  HtrScanNotes notes;  // the noted scan counts the kept lines' numbers
  ASSERT_EQ(htrScanNoted(area.get(), &notes), 1);
  ASSERT_EQ(area->readError, 0);
  // Where each kept line's first word lies in the capture, from its line number.
  std::vector<std::size_t> lineStarts = {0};
  for (std::size_t at = 0; at < text.size(); ++at)
    if (text[at] == '\n') lineStarts.push_back(at + 1);
  std::vector<std::uint64_t> keptAt;
  for (const std::int32_t line : area->textLines)
    keptAt.push_back(text.find_first_not_of(' ', lineStarts[static_cast<std::size_t>(line - 1)]));
  ASSERT_FALSE(keptAt.empty());
  EXPECT_TRUE(htr_internal::keptLinesUnchanged(area.get(), keptAt));
  std::string changed = text;
  changed.replace(changed.find("ZYX"), 3, "XYZ");
  testing::writeFile(path, changed);
  EXPECT_FALSE(htr_internal::keptLinesUnchanged(area.get(), keptAt));
  testing::writeFile(path, text.substr(0, text.size() - 20));
  EXPECT_FALSE(htr_internal::keptLinesUnchanged(area.get(), keptAt));
  testing::writeFile(path, text);
  EXPECT_TRUE(htr_internal::keptLinesUnchanged(area.get(), keptAt));
}

// Which captures the scan reads from the file: regular files from the size
// set on, everything else loaded whole; PELLMORA_STREAM_BYTES sets the size.
TEST(HtrFileScan, OpensLargeRegularFilesForTheScan) {
  const testing::ScratchDir scratch;
  const std::string path = scratch.path("capture.htr");
  testing::writeFile(path, "HTR\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1\n");
  auto area = std::make_unique<WorkArea>();
  ASSERT_EQ(htrOpenInChunks(area.get(), path.c_str(), nullptr, 1, 1000), 1);
  EXPECT_FALSE(area->source.open());
  EXPECT_FALSE(area->text.empty());
  ASSERT_EQ(htrOpenInChunks(area.get(), path.c_str(), nullptr, 1, 10), 1);
  EXPECT_TRUE(area->source.open());
  EXPECT_TRUE(area->text.empty());
  HtrLoadStatus status;
  EXPECT_EQ(htrOpenInChunks(area.get(), scratch.path("none").c_str(), &status, 1, 1), 0);
  EXPECT_EQ(status.error, ENOENT);
  EXPECT_FALSE(area->source.open());
  // The size as PELLMORA_STREAM_BYTES gives it (null: unset).
  for (const auto& [value, streamed] :
       std::vector<std::pair<const char*, bool>>{{"1", true},
                                                 {"10000", false},
                                                 {"", false},
                                                 {"12x", false},
                                                 {"0", false},
                                                 {nullptr, false}}) {
    SCOPED_TRACE(value ? value : "(unset)");
    ASSERT_EQ(htrOpenFile(area.get(), path.c_str(), nullptr, 1, htrStreamBytesFromText(value)), 1);
    EXPECT_EQ(area->source.open(), streamed);
  }
}

}  // namespace
}  // namespace pellmora

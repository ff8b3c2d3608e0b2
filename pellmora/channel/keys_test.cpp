#include "pellmora/channel/keys.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pellmora/testing/host_fakes/host_tables.h"

namespace pellmora {
namespace {

struct KeyRecord {
  double time;
  double value;
};

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshGroup();
  }
  void TearDown() override {
    standInDropGroup(group);
  }

  void freshGroup() {
    // Null only on the call from SetUp; a test that calls this again for a clean curve must not
    // leak the previous group.
    if (group != nullptr) standInDropGroup(group);
    group = standInMakeGroup();
    env = table->makeEnvelope(group, "curve", 2);
  }

  void addKeys(std::initializer_list<KeyRecord> keys) {
    // A failed ASSERT leaves only this helper, not the calling test, so the test goes on with
    // fewer keys and its later checks fail too.
    for (const KeyRecord& k : keys) ASSERT_NE(table->addKey(env, k.time, k.value), nullptr);
  }

  // Pairs come out in the host's own order and compare as exact doubles, so one EXPECT_EQ covers
  // the number of keys, their order, times and values.
  std::vector<std::pair<double, double>> keys() const {
    std::vector<std::pair<double, double>> out;
    // A null key asks for the first one, and a null result ends the walk, so an empty envelope
    // gives an empty vector.
    for (HostKey* key = table->keyAfter(env, nullptr); key != nullptr;
         key = table->keyAfter(env, key)) {
      double t = 0.0, v = 0.0;
      readKey(table, env, key, &t, &v);
      out.emplace_back(t, v);
    }
    return out;
  }

  // Gives the key at `time` shape 5 and attributes 3 to 9 of base + tag.
  void dressKey(double time, double base) {
    HostKey* key = table->keyAtTime(env, time);
    ASSERT_NE(key, nullptr);
    const int shape = 5;
    ASSERT_EQ(table->writeKeyTag(env, key, KEY_TAG_SHAPE, &shape), 1);
    for (int tag = KEY_TAG_FIRST_ATTRIBUTE; tag <= KEY_TAG_LAST_ATTRIBUTE; ++tag) {
      // Every tag gets a different number, so attributes written to the wrong tag show up: with
      // base 100, tag 3 holds 103 and tag 9 holds 109.
      const double a = base + tag;
      ASSERT_EQ(table->writeKeyTag(env, key, tag, &a), 1);
    }
  }

  void expectDressed(double time, double base) {
    HostKey* key = table->keyAtTime(env, time);
    ASSERT_NE(key, nullptr) << time;
    // Starts at a value other than 5, so a read that stores nothing fails the check instead of
    // passing by luck.
    int shape = -1;
    table->readKeyTag(env, key, KEY_TAG_SHAPE, &shape);
    EXPECT_EQ(shape, 5) << time;
    for (int tag = KEY_TAG_FIRST_ATTRIBUTE; tag <= KEY_TAG_LAST_ATTRIBUTE; ++tag) {
      double a = 0.0;
      table->readKeyTag(env, key, tag, &a);
      EXPECT_EQ(a, base + tag) << time << " tag " << tag;
    }
  }

  const EnvelopeTable* table = standInEnvelopeTable();
  HostGroup* group = nullptr;
  HostEnvelope* env = nullptr;
};

using Keys = std::vector<std::pair<double, double>>;

// A table over the stand-in whose tag functions can be made to fail, and which
// records every tag write.
struct FaultyTags {
  // A tag equal to one of these is refused; -1 matches no tag, so it turns the fault off.
  static inline int failWriteTag = -1;
  static inline int failReadTag = -1;
  static inline std::vector<int> writes;
  static int write(HostEnvelope* env, HostKey* key, int tag, const void* value) {
    // Recorded before the refusal, so a failed write is listed as well.
    writes.push_back(tag);
    if (tag == failWriteTag) return 0;
    return standInEnvelopeTable()->writeKeyTag(env, key, tag, value);
  }
  static int read(HostEnvelope* env, HostKey* key, int tag, void* value) {
    // Returns without touching `value`, so the caller keeps whatever it had there.
    if (tag == failReadTag) return 0;
    return standInEnvelopeTable()->readKeyTag(env, key, tag, value);
  }
  // The faults belong to the struct, not to the returned table: a second call also changes how
  // earlier tables behave and empties `writes`. Finish with one table before making the next.
  static EnvelopeTable make(int writeFails, int readFails) {
    failWriteTag = writeFails;
    failReadTag = readFails;
    writes.clear();
    EnvelopeTable t = *standInEnvelopeTable();
    t.writeKeyTag = write;
    t.readKeyTag = read;
    return t;
  }
};

TEST_F(KeysTest, CopyKeyAttributesTakesShapeAttributesAndGivenTimeAndValue) {
  addKeys({{0.0, 1.0}, {1.0, 2.0}});
  dressKey(0.0, 100.0);
  HostKey* src = table->keyAtTime(env, 0.0);
  HostKey* dst = table->keyAtTime(env, 1.0);
  // The time and value come from the arguments: the target ends at 7.5, not at the source's 1.0,
  // while shape and attributes are the source's.
  EXPECT_EQ(copyKeyAttributes(table, env, dst, env, src, 1.0, 7.5), 1);
  expectDressed(1.0, 100.0);
  EXPECT_EQ(keys(), (Keys{{0.0, 1.0}, {1.0, 7.5}}));
}

TEST_F(KeysTest, CopyKeyAttributesStopsAtFailedShapeWrite) {
  addKeys({{0.0, 1.0}, {1.0, 2.0}});
  dressKey(0.0, 100.0);
  const EnvelopeTable faulty = FaultyTags::make(KEY_TAG_SHAPE, -1);
  HostKey* src = table->keyAtTime(env, 0.0);
  HostKey* dst = table->keyAtTime(env, 1.0);
  EXPECT_EQ(copyKeyAttributes(&faulty, env, dst, env, src, 1.0, 7.5), 0);
  // Shape is the first tag written, so refusing it ends the copy before anything on the target
  // changes; its value stays 2.0.
  EXPECT_EQ(FaultyTags::writes, std::vector<int>{KEY_TAG_SHAPE});
  EXPECT_EQ(keys(), (Keys{{0.0, 1.0}, {1.0, 2.0}}));
}

TEST_F(KeysTest, CopyKeyAttributesResultFollowsTagNine) {
  addKeys({{0.0, 1.0}, {1.0, 2.0}});
  dressKey(0.0, 100.0);
  HostKey* src = table->keyAtTime(env, 0.0);
  HostKey* dst = table->keyAtTime(env, 1.0);
  const EnvelopeTable unreadNine = FaultyTags::make(-1, KEY_TAG_ATTRIBUTE_9);
  EXPECT_EQ(copyKeyAttributes(&unreadNine, env, dst, env, src, 1.0, 2.0), 0);
  // Tags 3 to 8 went over; 9 was not written.
  EXPECT_EQ(FaultyTags::writes, (std::vector<int>{2, 0, 1, 3, 4, 5, 6, 7, 8}));
  const EnvelopeTable unreadEight = FaultyTags::make(-1, KEY_TAG_ATTRIBUTE_8);
  // A failed read of tag 8 does not show in the result. Only tag 9 decides it, so 1 does not prove
  // that every attribute went over.
  EXPECT_EQ(copyKeyAttributes(&unreadEight, env, dst, env, src, 1.0, 2.0), 1);
}

TEST_F(KeysTest, CountKeysCountsFromTheFirstKey) {
  EXPECT_EQ(countKeys(table, env), 0);
  // Times far below zero check that counting begins at the envelope's first key rather than at
  // some assumed earliest time.
  addKeys({{-300000.0, 1.0}, {-200000.0, 2.0}, {-100000.0, 3.0}, {0.0, 4.0}});
  EXPECT_EQ(countKeys(table, env), 4);
}

TEST_F(KeysTest, SetKeyAtSetsOrAdds) {
  addKeys({{0.0, 1.0}});
  setKeyAt(table, env, 0.0, 5.0);
  // No key stands at 2.0, so one is added; the call before it found a key at 0.0 and only replaced
  // its value.
  setKeyAt(table, env, 2.0, 6.0);
  EXPECT_EQ(keys(), (Keys{{0.0, 5.0}, {2.0, 6.0}}));
  EXPECT_EQ(setKeyValue(table, env, table->keyAtTime(env, 2.0), 8.0), 1);
  EXPECT_EQ(keys(), (Keys{{0.0, 5.0}, {2.0, 8.0}}));
}

TEST_F(KeysTest, SetKeyLikeCopiesOntoNewAndExistingKeys) {
  addKeys({{0.0, 1.0}, {1.0, 2.0}});
  dressKey(0.0, 10.0);
  HostKey* src = table->keyAtTime(env, 0.0);
  setKeyLike(table, env, env, src, 3.0, 9.0);  // new key
  // This key was never dressed, so finding it dressed below proves that an existing key takes the
  // shape and attributes too, not just the value.
  setKeyLike(table, env, env, src, 1.0, 4.0);  // existing key
  EXPECT_EQ(keys(), (Keys{{0.0, 1.0}, {1.0, 4.0}, {3.0, 9.0}}));
  expectDressed(3.0, 10.0);
  expectDressed(1.0, 10.0);
}

TEST_F(KeysTest, KeyAtOrNewKeepsTheCurveValue) {
  addKeys({{0.0, 0.0}, {2.0, 4.0}, {3.0, -1.0}});
  HostKey* existing = table->keyAtTime(env, 2.0);
  EXPECT_EQ(keyAtOrNew(table, env, 2.0), existing);
  // Read before the key is added, since afterwards the curve would pass through the new key
  // whatever its value.
  const double before = table->valueAt(env, 0.5);
  HostKey* fresh = keyAtOrNew(table, env, 0.5);
  ASSERT_NE(fresh, nullptr);
  double v = -99.0;
  table->readKeyTag(env, fresh, KEY_TAG_VALUE, &v);
  EXPECT_EQ(v, before);
  // Three keys plus the one at 0.5: asking for the key at 2.0 added none.
  EXPECT_EQ(countKeys(table, env), 4);
}

TEST_F(KeysTest, DeleteKeysInRange) {
  struct Case {
    double start, end;
    int result;
    Keys left;
  };
  const Keys all = {{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}};
  // The result tells whether there was a range to walk and a key to visit, not whether one was
  // deleted: 10 to 20 removes nothing and still gives 1, while a reversed range or an empty
  // envelope gives 0.
  const Case cases[] = {
      {2.0, 2.0, 1, {{0, 10}, {1, 11}, {3, 13}, {4, 14}}},  // start = end
      {1.0, 3.0, 1, {{0, 10}, {4, 14}}},                    // inclusive ends
      {0.5, 3.5, 1, {{0, 10}, {4, 14}}},                    // start on no key
      {-5.0, 5.0, 1, {}},
      {10.0, 20.0, 1, all},  // keys visited, none in range
      {3.0, 1.0, 0, all},    // start > end
  };
  for (const Case& c : cases) {
    // Each case deletes keys, so the next needs a new envelope. The keys added here must match
    // `all`, which the cases that delete nothing expect back.
    freshGroup();
    addKeys({{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}});
    EXPECT_EQ(deleteKeysInRange(table, env, c.start, c.end), c.result) << c.start << " " << c.end;
    EXPECT_EQ(keys(), c.left) << c.start << " " << c.end;
  }
  freshGroup();
  EXPECT_EQ(deleteKeysInRange(table, env, 0.0, 1.0), 0);  // no keys
}

TEST_F(KeysTest, ShiftBelowTheStepChangesNothing) {
  addKeys({{0.0, 1.0}, {1.0, 2.0}});
  EXPECT_EQ(shiftKeys(table, env, group, 1e-16), 0);
  EXPECT_EQ(shiftKeys(table, env, group, -1e-16), 0);
  EXPECT_EQ(shiftKeys(table, env, group, 0.0), 0);
  // NaN is treated like a shift too small to apply, so no key gets a NaN time.
  EXPECT_EQ(shiftKeys(table, env, group, std::nan("")), 0);
  EXPECT_EQ(keys(), (Keys{{0.0, 1.0}, {1.0, 2.0}}));
}

TEST_F(KeysTest, ShiftOfTheStepIsApplied) {
  addKeys({{0.0, 1.0}, {1.0, 2.0}});
  EXPECT_EQ(shiftKeys(table, env, group, 1e-15), 1);
  // The shift is subtracted from each time, so a positive shift moves keys earlier.
  EXPECT_EQ(keys(), (Keys{{0.0 - 1e-15, 1.0}, {1.0 - 1e-15, 2.0}}));
  // Guards the test itself: doubles just below 1.0 lie about 1.1e-16 apart, so subtracting 1e-15
  // gives a different number and the expectation above can tell a shifted key from an unshifted
  // one.
  EXPECT_NE(1.0 - 1e-15, 1.0);
}

TEST_F(KeysTest, ShiftKeepsEveryKeyAndItsSettings) {
  addKeys({{-300000.0, 1.0}, {-100000.0, 2.0}, {5.0, 3.0}});
  dressKey(-300000.0, 20.0);
  // Two different numbers, so that losing the behaviors or swapping them is noticed.
  standInSetBehaviors(env, 3, 4);
  EXPECT_EQ(shiftKeys(table, env, group, -2.0), 1);
  // Subtracting -2 moves keys later: -300000 becomes -299998 and 5 becomes 7.
  EXPECT_EQ(keys(), (Keys{{-299998.0, 1.0}, {-99998.0, 2.0}, {7.0, 3.0}}));
  expectDressed(-299998.0, 20.0);
  int pre = 0, post = 0;
  standInGetBehaviors(env, &pre, &post);
  EXPECT_EQ(pre, 3);
  EXPECT_EQ(post, 4);
}

TEST_F(KeysTest, ShiftRefusedByTheHostLeavesTheEnvelope) {
  addKeys({{0.0, 1.0}, {1.0, 2.0}});
  EXPECT_EQ(shiftKeys(table, env, nullptr, 1.0), 0);      // no temporary envelope
  EXPECT_EQ(shiftKeys(table, env, group, -INFINITY), 0);  // no key at infinity
  EXPECT_EQ(keys(), (Keys{{0.0, 1.0}, {1.0, 2.0}}));
  HostEnvelope* empty = table->makeEnvelope(group, "empty", 2);
  // The shift is large enough here, but with no keys to move the result is still 0.
  EXPECT_EQ(shiftKeys(table, empty, group, 1.0), 0);
}

TEST_F(KeysTest, SnapMovesKeysInRangeOntoFrames) {
  addKeys({{0.04, 1.0}, {0.05, 2.0}, {0.13, 3.0}, {0.7, 4.0}});
  dressKey(0.05, 30.0);
  // At 25 frames a second, frames lie 0.04 apart. 0.13 is frame 3.25 and goes to frame 3, at 0.12;
  // 0.7 is frame 17.5 but lies outside the range, so it stays.
  EXPECT_EQ(snapKeysToFrames(table, env, 0.0, 0.5, 25.0), 1);
  // 0.05 merged onto the occupied frame 0.04, handing it its value and attributes.
  EXPECT_EQ(keys(), (Keys{{0.04, 2.0}, {0.12, 3.0}, {0.7, 4.0}}));
  expectDressed(0.04, 30.0);
}

TEST_F(KeysTest, SnapLeavesOnFrameKeysAlone) {
  addKeys({{0.04, 1.0}, {0.08, 2.0}, {0.12, 3.0}});
  dressKey(0.08, 40.0);
  EXPECT_EQ(snapKeysToFrames(table, env, 0.0, 1.0, 25.0), 1);
  // The key found at each target time is the key itself, which must not be merged away as an
  // occupied frame would be.
  EXPECT_EQ(keys(), (Keys{{0.04, 1.0}, {0.08, 2.0}, {0.12, 3.0}}));
  expectDressed(0.08, 40.0);
  EXPECT_EQ(snapKeysToFrames(table, env, 1.0, 0.0, 25.0), 0);  // start > end
}

TEST_F(KeysTest, SnapVisitsKeysPassedByALaterMove) {
  // 0.03 moves forward to 0.04, past 0.035, which still has to snap.
  addKeys({{0.03, 1.0}, {0.035, 2.0}, {0.1, 3.0}});
  EXPECT_EQ(snapKeysToFrames(table, env, 0.0, 0.05, 25.0), 1);
  // 0.03 is frame 0.75 and 0.035 is frame 0.875, so both round to frame 1. The later key arrives
  // second and its value 2.0 replaces 1.0. 0.1 is past the end of the range.
  EXPECT_EQ(keys(), (Keys{{0.04, 2.0}, {0.1, 3.0}}));
}

TEST_F(KeysTest, SnapToAnUnkeyableTimeKeepsTheKey) {
  addKeys({{0.03, 1.0}, {0.05, 2.0}});
  // The result is 1 although no key moves, so it does not report whether anything was snapped.
  EXPECT_EQ(snapKeysToFrames(table, env, 0.0, 1.0, 0.0), 1);  // frame time NaN
  EXPECT_EQ(keys(), (Keys{{0.03, 1.0}, {0.05, 2.0}}));
}

// A channel table that counts its calls.
struct CountedChannels {
  static inline int calls = 0;
  static HostChannel* after(HostGroup* g, HostChannel* c) {
    ++calls;
    return standInChannelTable()->channelAfter(g, c);
  }
  static const char* name(HostChannel* c) {
    ++calls;
    return standInChannelTable()->channelName(c);
  }
  static HostEnvelope* envelope(HostChannel* c) {
    ++calls;
    return standInChannelTable()->channelEnvelope(c);
  }
  static ChannelTable make() {
    calls = 0;
    ChannelTable t = *standInChannelTable();
    t.channelAfter = after;
    t.channelName = name;
    t.channelEnvelope = envelope;
    return t;
  }
};

TEST_F(KeysTest, SetChannelKeyKeysTheFirstChannelOfThatName) {
  HostChannel* x = standInAddChannel(group, "Position.X");
  HostChannel* y = standInAddChannel(group, "Position.Y");
  HostChannel* y2 = standInAddChannel(group, "Position.Y");
  const ChannelTable* channels = standInChannelTable();
  EXPECT_EQ(setChannelKey(table, channels, group, "Position.Y", 0.5, 3.0), 1);
  EXPECT_EQ(countKeys(table, channels->channelEnvelope(y)), 1);
  EXPECT_EQ(countKeys(table, channels->channelEnvelope(y2)), 0);
  EXPECT_EQ(countKeys(table, channels->channelEnvelope(x)), 0);
  // The same time again sets the existing key instead of adding a second, so the curve holds just
  // 4.0.
  EXPECT_EQ(setChannelKey(table, channels, group, "Position.Y", 0.5, 4.0), 1);
  // Repointed so that keys() lists this channel's curve; TearDown drops only the group, so env
  // need not be put back.
  env = channels->channelEnvelope(y);
  EXPECT_EQ(keys(), (Keys{{0.5, 4.0}}));
  // "Position" begins all three names but equals none: the whole name has to match.
  EXPECT_EQ(setChannelKey(table, channels, group, "Position", 0.5, 4.0), 0);
}

TEST_F(KeysTest, SetChannelKeyWithoutNameAsksNothing) {
  standInAddChannel(group, "Position.X");
  const ChannelTable counted = CountedChannels::make();
  EXPECT_EQ(setChannelKey(table, &counted, group, nullptr, 0.0, 1.0), 0);
  EXPECT_EQ(CountedChannels::calls, 0);
  // An unknown name has to search the channels, which shows that the counter works and that the
  // zero above means something.
  EXPECT_EQ(setChannelKey(table, &counted, group, "Scale.X", 0.0, 1.0), 0);
  EXPECT_GT(CountedChannels::calls, 0);
}

TEST_F(KeysTest, SaveAndLoadRoundTripThroughAFile) {
  // The process id keeps test runs going on at the same time from writing to the same file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("pellmora_keys_" + std::to_string(getpid()) + ".env"))
                               .string();
  const FileStateTable* files = standInFileStateTable();
  addKeys({{0.0, 1.5}, {0.5, -2.0}, {2.0, 0.25}});
  // Shape 0 keeps tension, continuity, bias and the first two parameters;
  // shape 5 keeps its four parameters.
  HostKey* tcb = table->keyAtTime(env, 0.5);
  // The last two are zero because shape 0 does not keep them; other numbers would not survive the
  // file and the comparison below would fail. The rest are exact in binary, so they can be
  // compared with EXPECT_EQ.
  const double tcbAttributes[] = {0.5, -0.25, 0.125, 3.0, 4.0, 0.0, 0.0};
  HostKey* bez = table->keyAtTime(env, 2.0);
  const int five = 5;
  table->writeKeyTag(env, bez, KEY_TAG_SHAPE, &five);
  // Zeros sit in tags 3 to 5, which shape 5 does not keep; its four parameters are tags 6 to 9.
  const double bezAttributes[] = {0.0, 0.0, 0.0, 0.25, -1.0, 0.0, 0.5};
  for (int i = 0; i < 7; ++i) {
    table->writeKeyTag(env, tcb, KEY_TAG_FIRST_ATTRIBUTE + i, &tcbAttributes[i]);
    table->writeKeyTag(env, bez, KEY_TAG_FIRST_ATTRIBUTE + i, &bezAttributes[i]);
  }
  standInSetBehaviors(env, 2, 4);
  saveEnvelopeFile(table, files, env, path.c_str());
  EXPECT_EQ(standInOpenFileStates(), 0);

  HostEnvelope* loaded = loadEnvelopeFile(table, files, group, path.c_str(), 0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(standInOpenFileStates(), 0);
  EXPECT_EQ(standInEnvelopeName(loaded), path);
  // Kept for the comparison key by key, since env now moves to the loaded envelope for keys() to
  // read.
  HostEnvelope* original = env;
  env = loaded;
  EXPECT_EQ(keys(), (Keys{{0.0, 1.5}, {0.5, -2.0}, {2.0, 0.25}}));
  int pre = 0, post = 0;
  standInGetBehaviors(loaded, &pre, &post);
  EXPECT_EQ(pre, 2);
  EXPECT_EQ(post, 4);
  for (double time : {0.0, 0.5, 2.0}) {
    HostKey* a = table->keyAtTime(original, time);
    HostKey* b = table->keyAtTime(loaded, time);
    for (int tag = KEY_TAG_SHAPE; tag <= KEY_TAG_LAST_ATTRIBUTE; ++tag) {
      double x = 0.0, y = 0.0;
      int sx = 0, sy = 0;
      // The shape is stored as an int and the attributes as doubles, and the tag reader takes an
      // untyped pointer, so the type must be picked here. The pair not used for a tag stays at
      // zero on both sides and compares equal.
      void* px = tag == KEY_TAG_SHAPE ? static_cast<void*>(&sx) : &x;
      void* py = tag == KEY_TAG_SHAPE ? static_cast<void*>(&sy) : &y;
      table->readKeyTag(original, a, tag, px);
      table->readKeyTag(loaded, b, tag, py);
      EXPECT_EQ(sx, sy) << time << " tag " << tag;
      EXPECT_EQ(x, y) << time << " tag " << tag;
    }
  }
  std::filesystem::remove(path);
}

TEST_F(KeysTest, LoadEndsTheReadWhenNothingCanBeMade) {
  const FileStateTable* files = standInFileStateTable();
  const std::string missing = PELLMORA_SOURCE_DIR "/no/such/file.env";
  EXPECT_EQ(loadEnvelopeFile(table, files, group, missing.c_str(), 0), nullptr);
  // The host cannot make an envelope without a group.
  const std::string present = PELLMORA_SOURCE_DIR "/CMakeLists.txt";
  // The file exists this time, so reading can begin before making the envelope fails; the count
  // below checks that the read was ended all the same.
  EXPECT_EQ(loadEnvelopeFile(table, files, nullptr, present.c_str(), 0), nullptr);
  EXPECT_EQ(standInOpenFileStates(), 0);
  EXPECT_EQ(loadEnvelopeFile(table, files, group, nullptr, 0), nullptr);
  // Saving returns nothing to examine, so the check is that no file state stays open when the
  // directory does not exist.
  saveEnvelopeFile(table, files, env, PELLMORA_SOURCE_DIR "/no/such/dir/file.env");
  EXPECT_EQ(standInOpenFileStates(), 0);
}

}  // namespace
}  // namespace pellmora

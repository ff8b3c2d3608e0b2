#include "pellmora/testing/host_fakes/host_tables.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

namespace pellmora {
namespace {

// Gives each test an empty envelope in a group of its own, so keys from one test cannot reach
// another.
class StandInEnvelopes : public ::testing::Test {
 protected:
  void SetUp() override {
    group = standInMakeGroup();
    env = table->makeEnvelope(group, "curve", 2);
    // A fatal failure in SetUp keeps the test body from running with a null envelope.
    ASSERT_NE(env, nullptr);
  }
  void TearDown() override {
    // Dropping the group also frees each envelope and channel the test made in it, so tests need
    // not clean those up.
    standInDropGroup(group);
  }

  double timeOf(HostKey* key) {
    // Starts at a value that the caller's expected time differs from, so a read that stores
    // nothing is noticed.
    double t = -1.0;
    EXPECT_EQ(table->readKeyTag(env, key, KEY_TAG_TIME, &t), 1);
    return t;
  }

  const EnvelopeTable* table = standInEnvelopeTable();
  HostGroup* group = nullptr;
  HostEnvelope* env = nullptr;
};

TEST_F(StandInEnvelopes, KeysStayInTimeOrderOnePerTime) {
  // The later key is added first, so that insertion order and time order differ.
  HostKey* late = table->addKey(env, 2.0, 20.0);
  HostKey* early = table->addKey(env, -1.0, 10.0);
  HostKey* again = table->addKey(env, 2.0, 30.0);
  EXPECT_EQ(again, late);  // an occupied time takes the new value
  EXPECT_EQ(table->keyAfter(env, nullptr), early);
  EXPECT_EQ(table->keyAfter(env, early), late);
  EXPECT_EQ(table->keyAfter(env, late), nullptr);
  double v = 0.0;
  table->readKeyTag(env, late, KEY_TAG_VALUE, &v);
  EXPECT_EQ(v, 30.0);
  EXPECT_EQ(table->keyAtTime(env, -1.0), early);
  // This is the next double above 2.0, which shows that lookup allows no tolerance at all.
  EXPECT_EQ(table->keyAtTime(env, 2.0000000000000004), nullptr);
  EXPECT_EQ(table->addKey(env, std::nan(""), 1.0), nullptr);
  EXPECT_EQ(table->addKey(env, std::numeric_limits<double>::infinity(), 1.0), nullptr);
  table->removeKey(env, early);
  EXPECT_EQ(table->keyAfter(env, nullptr), late);
}

TEST_F(StandInEnvelopes, ZeroTimesMatchWhateverTheirSign) {
  HostKey* key = table->addKey(env, 0.0, 1.0);
  EXPECT_EQ(table->keyAtTime(env, -0.0), key);
  // Were the signs told apart, this would add a second key instead of returning the first.
  EXPECT_EQ(table->addKey(env, -0.0, 2.0), key);
}

TEST_F(StandInEnvelopes, TimeWritesReorderAndRefuseOccupiedTimes) {
  HostKey* a = table->addKey(env, 0.0, 1.0);
  HostKey* b = table->addKey(env, 1.0, 2.0);
  const double later = 5.0;
  // Moves the key from 0 to 5, past the one at 1, while its handle stays the same.
  EXPECT_EQ(table->writeKeyTag(env, a, KEY_TAG_TIME, &later), 1);
  EXPECT_EQ(table->keyAfter(env, nullptr), b);
  EXPECT_EQ(table->keyAfter(env, b), a);
  const double taken = 1.0, bad = std::nan("");
  EXPECT_EQ(table->writeKeyTag(env, a, KEY_TAG_TIME, &taken), 0);
  EXPECT_EQ(table->writeKeyTag(env, a, KEY_TAG_TIME, &bad), 0);
  // Both refused writes must leave the earlier time in place.
  EXPECT_EQ(timeOf(a), 5.0);
  EXPECT_EQ(table->writeKeyTag(env, a, KEY_TAG_TIME, &later), 1);  // its own time
}

TEST_F(StandInEnvelopes, TagsByType) {
  HostKey* key = table->addKey(env, 0.0, 1.0);
  int shape = -1;
  EXPECT_EQ(table->readKeyTag(env, key, KEY_TAG_SHAPE, &shape), 1);
  EXPECT_EQ(shape, 0);
  shape = 4;
  EXPECT_EQ(table->writeKeyTag(env, key, KEY_TAG_SHAPE, &shape), 1);
  for (int tag = KEY_TAG_FIRST_ATTRIBUTE; tag <= KEY_TAG_LAST_ATTRIBUTE; ++tag) {
    double a = -1.0;
    EXPECT_EQ(table->readKeyTag(env, key, tag, &a), 1);
    EXPECT_EQ(a, 0.0);
    // Each tag gets its own value, so a mix-up between attributes would show. Halves are exact in
    // binary, which allows plain equality: tag 7 stores 3.5.
    a = tag * 0.5;
    EXPECT_EQ(table->writeKeyTag(env, key, tag, &a), 1);
  }
  int readShape = 0;
  table->readKeyTag(env, key, KEY_TAG_SHAPE, &readShape);
  EXPECT_EQ(readShape, 4);
  double a7 = 0.0;
  table->readKeyTag(env, key, KEY_TAG_ATTRIBUTE_7, &a7);
  EXPECT_EQ(a7, 3.5);
  double unused = 0.0;
  // One below the range, the first one past it, and one far outside.
  for (int tag : {-1, KEY_TAG_COUNT, 1000}) {
    EXPECT_EQ(table->readKeyTag(env, key, tag, &unused), 0) << tag;
    EXPECT_EQ(table->writeKeyTag(env, key, tag, &unused), 0) << tag;
  }
  EXPECT_EQ(table->readKeyTag(env, key, KEY_TAG_VALUE, nullptr), 0);
  // A key of another envelope is not this envelope's.
  HostEnvelope* other = table->makeEnvelope(group, "other", 2);
  // Has the same time and value as the key in `env`, so only its address tells the two apart.
  HostKey* foreign = table->addKey(other, 0.0, 1.0);
  EXPECT_EQ(table->readKeyTag(env, foreign, KEY_TAG_VALUE, &unused), 0);
  EXPECT_EQ(table->keyAfter(env, foreign), nullptr);
  // Removing through the wrong envelope must do nothing; the next check finds the key still in its
  // own.
  table->removeKey(env, foreign);
  EXPECT_EQ(table->keyAfter(other, nullptr), foreign);
}

TEST_F(StandInEnvelopes, ValueAtEvaluatesTheKeys) {
  EXPECT_EQ(table->valueAt(env, 1.0), 0.0);  // no keys
  table->addKey(env, 0.0, 0.0);
  HostKey* end = table->addKey(env, 2.0, 4.0);
  const int line = 3;
  table->writeKeyTag(env, end, KEY_TAG_SHAPE, &line);
  // On the straight line from 0 at time 0 to 4 at time 2, time 1.5 gives 4 * 1.5 / 2 = 3.
  EXPECT_EQ(table->valueAt(env, 1.5), 3.0);
  EXPECT_EQ(table->valueAt(env, 9.0), 4.0);  // held after the last key
  EXPECT_EQ(table->valueAt(env, -9.0), 0.0);
}

TEST_F(StandInEnvelopes, CopyAndDrop) {
  table->addKey(env, 0.0, 1.0);
  table->addKey(env, 1.0, 2.0);
  standInSetBehaviors(env, 2, 3);
  HostEnvelope* copy = table->makeEnvelope(group, "copy", 2);
  // This key must disappear, because copying replaces the target's keys and does not merge them.
  table->addKey(copy, 7.0, 7.0);
  table->copyEnvelopeInto(copy, env);
  // Removing from the source after the copy shows that the keys were duplicated, not shared.
  table->removeKey(env, table->keyAtTime(env, 0.0));  // the copy is its own
  ASSERT_NE(table->keyAtTime(copy, 0.0), nullptr);
  EXPECT_EQ(table->keyAtTime(copy, 7.0), nullptr);
  int pre = 0, post = 0;
  standInGetBehaviors(copy, &pre, &post);
  EXPECT_EQ(pre, 2);
  EXPECT_EQ(post, 3);
  EXPECT_STREQ(standInEnvelopeName(copy), "copy");
  table->dropEnvelope(copy);

  HostChannel* channel = standInAddChannel(group, "Position.X");
  HostEnvelope* owned = standInChannelTable()->channelEnvelope(channel);
  table->dropEnvelope(owned);  // stays with its channel
  // Adding a key and finding it again shows that the envelope still works after the ignored drop.
  table->addKey(owned, 0.0, 1.0);
  EXPECT_NE(table->keyAfter(owned, nullptr), nullptr);
  EXPECT_EQ(table->makeEnvelope(nullptr, "loose", 2), nullptr);
}

TEST(StandInChannels, WalkInOrder) {
  const ChannelTable* table = standInChannelTable();
  HostGroup* group = standInMakeGroup();
  // An empty group has no first channel, so the walk ends before it begins.
  EXPECT_EQ(table->channelAfter(group, nullptr), nullptr);
  HostChannel* x = standInAddChannel(group, "Position.X");
  HostChannel* y = standInAddChannel(group, "Position.Y");
  EXPECT_EQ(table->channelAfter(group, nullptr), x);
  EXPECT_EQ(table->channelAfter(group, x), y);
  EXPECT_EQ(table->channelAfter(group, y), nullptr);
  EXPECT_STREQ(table->channelName(y), "Position.Y");
  // Each channel gets an envelope of its own.
  EXPECT_NE(table->channelEnvelope(x), table->channelEnvelope(y));
  EXPECT_EQ(table->channelAfter(nullptr, nullptr), nullptr);
  standInDropGroup(group);
}

TEST(StandInFileStates, NeedAFileAndAreCounted) {
  const FileStateTable* files = standInFileStateTable();
  EXPECT_EQ(files->beginRead(PELLMORA_SOURCE_DIR "/no/such/file.env", 0), nullptr);
  EXPECT_EQ(files->beginWrite(PELLMORA_SOURCE_DIR "/no/such/dir/file.env", 1), nullptr);
  EXPECT_EQ(files->beginRead(nullptr, 0), nullptr);
  // Any file that exists will do here, since beginning a read does not look at the contents.
  HostFileState* state = files->beginRead(PELLMORA_SOURCE_DIR "/CMakeLists.txt", 0);
  ASSERT_NE(state, nullptr);
  // Exactly 1 also shows that the three refused calls above left no state behind.
  EXPECT_EQ(standInOpenFileStates(), 1);
  // Not an envelope file: the envelope stays as it is.
  HostGroup* group = standInMakeGroup();
  const EnvelopeTable* table = standInEnvelopeTable();
  HostEnvelope* env = table->makeEnvelope(group, "e", 2);
  table->addKey(env, 1.0, 1.0);
  EXPECT_EQ(table->readEnvelope(env, state), 0);
  EXPECT_EQ(table->writeEnvelope(env, state), 0);  // a read state
  // The key added before the failed read has to survive it.
  EXPECT_NE(table->keyAtTime(env, 1.0), nullptr);
  files->endRead(state);
  EXPECT_EQ(standInOpenFileStates(), 0);
  standInDropGroup(group);
}

TEST(StandInFileStates, ReadSortsKeysAndLaterKeysWin) {
  // The process id in the name keeps test processes running at the same time from sharing a file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("pellmora_stand_in_" + std::to_string(getpid()) + ".env"))
                               .string();
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  // Each key line gives the value first and then the time: value 1 at time 2, value 2 at time 1,
  // value 3 at time 2. Sorted, with the later line winning at time 2, this leaves value 2 at time
  // 1 and value 3 at time 2.
  std::fputs(
      "{ Envelope\n  3\n  Key 1 2 3 0 0 0 0 0 0\n  Key 2 1 0 0 0 0 0 0 0\n"
      "  Key 3 2 3 0 0 0 0 0 0\n  Behaviors 0 2\n}\n",
      file);
  ASSERT_EQ(std::fclose(file), 0);
  const FileStateTable* files = standInFileStateTable();
  const EnvelopeTable* table = standInEnvelopeTable();
  HostGroup* group = standInMakeGroup();
  HostEnvelope* env = table->makeEnvelope(group, "e", 2);
  // Lies outside the file's times, so it would remain as a third key if reading merged instead of
  // replacing.
  table->addKey(env, 9.0, 9.0);
  HostFileState* state = files->beginRead(path.c_str(), 0);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(table->readEnvelope(env, state), 1);
  files->endRead(state);
  HostKey* first = table->keyAfter(env, nullptr);
  HostKey* second = table->keyAfter(env, first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(table->keyAfter(env, second), nullptr);
  double t = 0.0, v = 0.0;
  table->readKeyTag(env, first, KEY_TAG_TIME, &t);
  table->readKeyTag(env, first, KEY_TAG_VALUE, &v);
  EXPECT_EQ(t, 1.0);
  EXPECT_EQ(v, 2.0);
  table->readKeyTag(env, second, KEY_TAG_VALUE, &v);
  EXPECT_EQ(v, 3.0);
  int pre = -1, post = -1;
  standInGetBehaviors(env, &pre, &post);
  // The file's 0 and 2 both differ from the default of 1, so a pair left unread would be caught.
  EXPECT_EQ(pre, 0);
  EXPECT_EQ(post, 2);
  standInDropGroup(group);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace pellmora

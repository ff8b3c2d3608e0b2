#include "pellmora/channel/keys.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "pellmora/channel/channel.h"

namespace pellmora {
namespace {

// Smallest shift that moves keys; anything smaller is taken as no shift.
constexpr double SHIFT_MIN_STEP = 1e-15;

// What a key's time and value hold until read: a time whose read fails lies in
// no range and cannot be keyed, so such a key is never taken for another.
constexpr double UNREAD = std::numeric_limits<double>::quiet_NaN();

// First key of a walk from `time`: the key lying at that time, else the first.
HostKey* walkStart(const EnvelopeTable* table, HostEnvelope* env, double time) {
  HostKey* key = table->keyAtTime(env, time);
  return key != nullptr ? key : table->keyAfter(env, nullptr);
}

// setKeyLike that tells which key it landed on (null when the host gave none):
// a key at `time` in `into` like `fromKey` of `from`.
HostKey* setKeyLikeAt(const EnvelopeTable* table, HostEnvelope* into, HostEnvelope* from,
                      HostKey* fromKey, double time, double value) {
  HostKey* key = table->keyAtTime(into, time);
  if (key != nullptr) {
    setKeyValue(table, into, key, value);
  } else {
    table->addKey(into, time, value);
    key = table->keyAtTime(into, time);
  }
  if (key != nullptr) copyKeyAttributes(table, into, key, from, fromKey, time, value);
  return key;
}

// Removes every key of `env`; 0 when the host keeps one.
int removeAllKeys(const EnvelopeTable* table, HostEnvelope* env) {
  HostKey* key = table->keyAfter(env, nullptr);
  while (key != nullptr) {
    table->removeKey(env, key);
    HostKey* first = table->keyAfter(env, nullptr);
    if (first == key) return 0;
    key = first;
  }
  return 1;
}

// The temporary envelope's name: the calendar time in whole seconds.
void writeClockName(char (&name)[32]) {
  const long seconds = static_cast<long>(std::time(nullptr));
  const auto result = std::to_chars(name, name + sizeof name - 1, seconds);
  *result.ptr = '\0';
}

}  // namespace

void readKey(const EnvelopeTable* table, HostEnvelope* env, HostKey* key, double* time,
             double* value) {
  if (table == nullptr) return;
  if (value != nullptr) table->readKeyTag(env, key, KEY_TAG_VALUE, value);
  if (time != nullptr) table->readKeyTag(env, key, KEY_TAG_TIME, time);
}

int setKeyValue(const EnvelopeTable* table, HostEnvelope* env, HostKey* key, double value) {
  if (table == nullptr) return 0;
  return table->writeKeyTag(env, key, KEY_TAG_VALUE, &value);
}

int copyKeyAttributes(const EnvelopeTable* table, HostEnvelope* dstEnv, HostKey* dstKey,
                      HostEnvelope* srcEnv, HostKey* srcKey, double time, double value) {
  if (table == nullptr) return 0;
  int shape = 0;
  table->readKeyTag(srcEnv, srcKey, KEY_TAG_SHAPE, &shape);
  if (table->writeKeyTag(dstEnv, dstKey, KEY_TAG_SHAPE, &shape) == 0) return 0;
  table->writeKeyTag(dstEnv, dstKey, KEY_TAG_VALUE, &value);
  table->writeKeyTag(dstEnv, dstKey, KEY_TAG_TIME, &time);
  int result = 0;
  for (int tag = KEY_TAG_FIRST_ATTRIBUTE; tag <= KEY_TAG_LAST_ATTRIBUTE; ++tag) {
    double attribute = 0.0;
    if (table->readKeyTag(srcEnv, srcKey, tag, &attribute) != 0) {
      result = table->writeKeyTag(dstEnv, dstKey, tag, &attribute);
    } else {
      result = 0;
    }
  }
  return result;
}

int countKeys(const EnvelopeTable* table, HostEnvelope* env) {
  if (table == nullptr) return 0;
  int count = 0;
  for (HostKey* key = table->keyAfter(env, nullptr); key != nullptr;
       key = table->keyAfter(env, key)) {
    ++count;
  }
  return count;
}

HostKey* keyAtOrNew(const EnvelopeTable* table, HostEnvelope* env, double time) {
  if (table == nullptr) return nullptr;
  HostKey* key = table->keyAtTime(env, time);
  if (key != nullptr) return key;
  return table->addKey(env, time, table->valueAt(env, time));
}

void setKeyAt(const EnvelopeTable* table, HostEnvelope* env, double time, double value) {
  if (table == nullptr) return;
  HostKey* key = table->keyAtTime(env, time);
  if (key != nullptr) {
    setKeyValue(table, env, key, value);
  } else {
    table->addKey(env, time, value);
  }
}

void setKeyLike(const EnvelopeTable* table, HostEnvelope* env, HostEnvelope* srcEnv,
                HostKey* srcKey, double time, double value) {
  if (table == nullptr) return;
  setKeyLikeAt(table, env, srcEnv, srcKey, time, value);
}

int setChannelKey(const EnvelopeTable* envTable, const ChannelTable* channelTable, HostGroup* group,
                  const char* name, double time, double value) {
  if (name == nullptr || envTable == nullptr || channelTable == nullptr) return 0;
  for (HostChannel* channel = channelTable->channelAfter(group, nullptr); channel != nullptr;
       channel = channelTable->channelAfter(group, channel)) {
    const char* channelName = channelTable->channelName(channel);
    if (channelName != nullptr && std::strcmp(channelName, name) == 0) {
      setKeyAt(envTable, channelTable->channelEnvelope(channel), time, value);
      return 1;
    }
  }
  return 0;
}

int deleteKeysInRange(const EnvelopeTable* table, HostEnvelope* env, double start, double end) {
  if (table == nullptr || start > end) return 0;
  int visited = 0;
  HostKey* key = walkStart(table, env, start);
  while (key != nullptr) {
    visited = 1;
    double t = UNREAD;
    double v = UNREAD;
    readKey(table, env, key, &t, &v);
    if (start <= t && t <= end) {
      table->removeKey(env, key);
      // The removed key is normally gone, so this restarts at the first key;
      // the walk ends after a pass that removes nothing.
      key = table->keyAfter(env, table->keyAtTime(env, t));
    } else {
      key = table->keyAfter(env, key);
    }
  }
  return visited;
}

int shiftKeys(const EnvelopeTable* table, HostEnvelope* env, HostGroup* group, double shift) {
  // The negated test also turns away a NaN shift, which would key nothing.
  if (table == nullptr || !(std::fabs(shift) >= SHIFT_MIN_STEP)) return 0;
  char name[32];
  writeClockName(name);
  HostEnvelope* temporary = table->makeEnvelope(group, name, 2);
  if (temporary == nullptr) return 0;
  // Start from a copy without keys so the envelope's other settings survive the
  // copy back.
  table->copyEnvelopeInto(temporary, env);
  if (removeAllKeys(table, temporary) == 0) {
    table->dropEnvelope(temporary);
    return 0;
  }
  int visited = 0;
  for (HostKey* key = table->keyAfter(env, nullptr); key != nullptr;
       key = table->keyAfter(env, key)) {
    visited = 1;
    double t = UNREAD;
    double v = UNREAD;
    readKey(table, env, key, &t, &v);
    if (setKeyLikeAt(table, temporary, env, key, t - shift, v) == nullptr) {
      // A key the host will not take at its new time would be lost; leave the
      // envelope as it was.
      table->dropEnvelope(temporary);
      return 0;
    }
  }
  table->copyEnvelopeInto(env, temporary);
  table->dropEnvelope(temporary);
  return visited;
}

int snapKeysToFrames(const EnvelopeTable* table, HostEnvelope* env, double start, double end,
                     double rate) {
  if (table == nullptr || start > end) return 0;
  int visited = 0;
  HostKey* key = walkStart(table, env, start);
  while (key != nullptr) {
    visited = 1;
    // Taken before the move, so keys between the old and the new time are
    // still visited when a key moves later.
    HostKey* next = table->keyAfter(env, key);
    double t = UNREAD;
    double v = UNREAD;
    readKey(table, env, key, &t, &v);
    if (start <= t && t <= end) {
      const double s = snapTimeNearest(t, rate);
      if (!(s == t)) {
        HostKey* landed = setKeyLikeAt(table, env, env, key, s, v);
        if (landed != nullptr && landed != key) table->removeKey(env, key);
      }
    }
    key = next;
  }
  return visited;
}

HostEnvelope* loadEnvelopeFile(const EnvelopeTable* envTable, const FileStateTable* fileTable,
                               HostGroup* group, const char* fileName, int readMode) {
  if (envTable == nullptr || fileTable == nullptr || fileName == nullptr) return nullptr;
  HostFileState* state = fileTable->beginRead(fileName, readMode);
  if (state == nullptr) return nullptr;
  HostEnvelope* env = envTable->makeEnvelope(group, fileName, 2);
  if (env != nullptr) envTable->readEnvelope(env, state);
  fileTable->endRead(state);
  return env;
}

void saveEnvelopeFile(const EnvelopeTable* envTable, const FileStateTable* fileTable,
                      HostEnvelope* env, const char* fileName) {
  if (envTable == nullptr || fileTable == nullptr || fileName == nullptr || env == nullptr) {
    return;
  }
  HostFileState* state = fileTable->beginWrite(fileName, 1);
  if (state == nullptr) return;
  envTable->writeEnvelope(env, state);
  fileTable->endWrite(state);
}

}  // namespace pellmora

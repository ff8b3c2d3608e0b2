#pragma once

#include "pellmora/abi/host_tables.h"

// Key and envelope editing through the host's tables. Every operation takes the
// tables first and keeps no state; the envelopes and keys are the host's.
//
// Several operations walk an envelope's keys from a time: they start at the key
// lying exactly at that time, or at the first key when none does, and follow
// keyAfter to the end. Range operations return 1 once a key has been visited,
// changed or not, and 0 otherwise.

namespace pellmora {

// Reads the key's value (tag 0) into `value`, then its time (tag 1) into `time`.
// The host's results are not examined: an output whose read fails keeps what it
// held.
void readKey(const EnvelopeTable* table, HostEnvelope* env, HostKey* key, double* time,
             double* value);

// Writes the key's value; returns the host's result.
int setKeyValue(const EnvelopeTable* table, HostEnvelope* env, HostKey* key, double value);

// Gives the destination key the source key's shape and attributes 3 to 9 and the
// `time` and `value` passed in. Stops with 0 when the shape cannot be written;
// otherwise returns the result of the step for tag 9 (0 when it could not be
// read from the source).
int copyKeyAttributes(const EnvelopeTable* table, HostEnvelope* dstEnv, HostKey* dstKey,
                      HostEnvelope* srcEnv, HostKey* srcKey, double time, double value);

// Returns the number of keys from the first to the last.
int countKeys(const EnvelopeTable* table, HostEnvelope* env);

// Returns the key at `time`, or one newly added there with the envelope's
// current value at that time, so the curve keeps its value there.
HostKey* keyAtOrNew(const EnvelopeTable* table, HostEnvelope* env, double time);

// Sets the value of the key at `time`, adding a key there when there is none.
void setKeyAt(const EnvelopeTable* table, HostEnvelope* env, double time, double value);

// As setKeyAt, then copies the source key's shape and attributes onto the key at
// `time` (copyKeyAttributes with the same time and value).
void setKeyLike(const EnvelopeTable* table, HostEnvelope* env, HostEnvelope* srcEnv,
                HostKey* srcKey, double time, double value);

// Sets a key at `time` on the first channel of `group` named exactly `name`.
// Returns 1 when such a channel was found, else 0; a null name asks the host
// nothing.
int setChannelKey(const EnvelopeTable* envTable, const ChannelTable* channelTable, HostGroup* group,
                  const char* name, double time, double value);

// Removes every key whose time lies in [start, end]. Returns 0 without touching
// the envelope when start > end.
int deleteKeysInRange(const EnvelopeTable* table, HostEnvelope* env, double start, double end);

// Moves every key earlier by `shift`, through a temporary envelope made in
// `group`; each key keeps its value, shape and attributes, and the envelope its
// other settings. A shift below 1e-15 in size changes nothing and returns 0, as
// does a host that cannot make the temporary envelope.
int shiftKeys(const EnvelopeTable* table, HostEnvelope* env, HostGroup* group, double shift);

// Moves every key whose time lies in [start, end] to the nearest frame time at
// `rate`. A key already on a frame stays; a key moving onto an occupied frame
// hands that key its value and attributes. A key whose frame time cannot be
// keyed (a host refusing the time, e.g. NaN for rate 0) stays where it is.
// Returns 0 without touching the envelope when start > end.
int snapKeysToFrames(const EnvelopeTable* table, HostEnvelope* env, double start, double end,
                     double rate);

// Reads a new envelope, named after the file, in `group` from an envelope file.
// Returns null when the file cannot be opened or the host cannot make the
// envelope (the file is closed again then).
HostEnvelope* loadEnvelopeFile(const EnvelopeTable* envTable, const FileStateTable* fileTable,
                               HostGroup* group, const char* fileName, int readMode);

// Writes the envelope to an envelope file; does nothing when it cannot be opened.
void saveEnvelopeFile(const EnvelopeTable* envTable, const FileStateTable* fileTable,
                      HostEnvelope* env, const char* fileName);

}  // namespace pellmora

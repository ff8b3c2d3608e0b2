#pragma once

// The stand-in host's records behind the opaque handles, shared by its table
// entries; tools see only the handles.

#include <memory>
#include <string>
#include <vector>

#include "pellmora/abi/host_tables.h"

namespace pellmora {

struct Envelope;
struct EnvelopeKey;

inline constexpr int STAND_IN_ATTRIBUTE_COUNT =
    KEY_TAG_LAST_ATTRIBUTE - KEY_TAG_FIRST_ATTRIBUTE + 1;
inline constexpr int STAND_IN_DEFAULT_BEHAVIOR = 1;

struct HostKey {
  double time = 0.0;
  double value = 0.0;
  int shape = 0;
  // Tags 3 to 9: tension, continuity, bias, shape parameters 0 to 3.
  double attributes[STAND_IN_ATTRIBUTE_COUNT] = {};
};

struct HostEnvelope {
  std::string name;
  bool ownedByChannel = false;
  // In time order, no two at one time.
  std::vector<std::unique_ptr<HostKey>> keys;
  int preBehavior = STAND_IN_DEFAULT_BEHAVIOR;
  int postBehavior = STAND_IN_DEFAULT_BEHAVIOR;
};

struct HostChannel {
  std::string name;
  HostEnvelope* envelope = nullptr;
};

struct HostGroup {
  std::vector<std::unique_ptr<HostChannel>> channels;
  std::vector<std::unique_ptr<HostEnvelope>> envelopes;
};

struct HostFileState {
  std::string name;
  bool writing = false;
};

struct HostPanel {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Returns the key at exactly `time`, or null.
HostKey* standInFindKey(HostEnvelope* env, double time);
// Adds a key in time order, or sets the value of the key already at `time`;
// null for a time that is not finite.
HostKey* standInPlaceKey(HostEnvelope* env, double time, double value);

// Lays the host's keys out as a toolkit envelope in single precision; the key
// records live in `storage`, which must outlive `record`.
void standInEnvelopeRecord(const HostEnvelope* env, std::vector<EnvelopeKey>* storage,
                           Envelope* record);

// The entries that go through the envelope records of the toolkit.
double standInValueAt(HostEnvelope* env, double time);
int standInReadEnvelope(HostEnvelope* env, HostFileState* state);
int standInWriteEnvelope(HostEnvelope* env, HostFileState* state);

}  // namespace pellmora

/*
 * Evaluates a host envelope by flattening its double-precision keys into the linked float records
 * that evaluateEnvelope reads. A lookup builds the records afresh, so it follows the envelope's
 * current keys and keeps nothing between calls.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "host/host_tables_records.h"
#include "pellmora/envelope/envelope.h"

namespace pellmora {

float standInNarrow(double d) {
  constexpr double MAX = std::numeric_limits<float>::max();
  // From half a unit in the last place above the largest float, rounding to
  // nearest gives infinity; the bare conversion would be undefined there.
  constexpr double OVERFLOW_EDGE = MAX + 0x1p103;
  // NaN and the infinities skip this branch, since float can hold them; a finite 1e39 becomes
  // infinity here.
  if (std::isfinite(d) && std::fabs(d) > MAX) {
    const float big = std::fabs(d) >= OVERFLOW_EDGE ? std::numeric_limits<float>::infinity() : MAX;
    return d < 0 ? -big : big;
  }
  return static_cast<float>(d);
}

void standInEnvelopeRecord(const HostEnvelope* env, std::vector<EnvelopeKey>* storage,
                           Envelope* record) {
  // Sized before the loop because prev, next and record->keys point into this vector: the caller
  // must keep it alive and unresized while the record is in use.
  storage->assign(env->keys.size(), EnvelopeKey{});
  for (std::size_t i = 0; i < env->keys.size(); ++i) {
    const HostKey& from = *env->keys[i];
    EnvelopeKey& to = (*storage)[i];
    to.value = standInNarrow(from.value);
    to.time = standInNarrow(from.time);
    to.shape = from.shape;
    to.tension = standInNarrow(from.attributes[0]);
    to.continuity = standInNarrow(from.attributes[1]);
    to.bias = standInNarrow(from.attributes[2]);
    // Takes attributes 3 to 6, so a key needs at least seven.
    for (int p = 0; p < 4; ++p) to.param[p] = standInNarrow(from.attributes[3 + p]);
    to.prev = i > 0 ? &(*storage)[i - 1] : nullptr;
    to.next = i + 1 < storage->size() ? &(*storage)[i + 1] : nullptr;
  }
  *record = Envelope{};
  record->keys = storage->empty() ? nullptr : storage->data();
  record->keyCount = static_cast<int>(storage->size());
  record->preBehavior = env->preBehavior;
  record->postBehavior = env->postBehavior;
}

double standInValueAt(HostEnvelope* env, double time) {
  if (env == nullptr) return 0.0;
  std::vector<EnvelopeKey> storage;
  Envelope record;
  standInEnvelopeRecord(env, &storage, &record);
  return evaluateEnvelope(&record, standInNarrow(time));
}

}  // namespace pellmora

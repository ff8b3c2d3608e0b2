/*
 * Lays a host envelope out as linked, single-precision key records so that evaluateEnvelope can
 * run on it. The record points into a vector supplied by the caller, and standInValueAt keeps both
 * on its stack for one evaluation, rebuilding them on each call.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "pellmora/envelope/envelope.h"
#include "pellmora/geom/narrow.h"
#include "pellmora/testing/host_fakes/host_tables_records.h"

namespace pellmora {

void standInEnvelopeRecord(const HostEnvelope* env, std::vector<EnvelopeKey>* storage,
                           Envelope* record) {
  // Sized in full before any link is taken, because later growth would move the records and leave
  // prev, next and the record's keys dangling.
  storage->assign(env->keys.size(), EnvelopeKey{});
  for (std::size_t i = 0; i < env->keys.size(); ++i) {
    const HostKey& from = *env->keys[i];
    EnvelopeKey& to = (*storage)[i];
    to.value = narrowToFloat(from.value);
    to.time = narrowToFloat(from.time);
    to.shape = from.shape;
    to.tension = narrowToFloat(from.attributes[0]);
    to.continuity = narrowToFloat(from.attributes[1]);
    to.bias = narrowToFloat(from.attributes[2]);
    for (int p = 0; p < 4; ++p) to.param[p] = narrowToFloat(from.attributes[3 + p]);
    to.prev = i > 0 ? &(*storage)[i - 1] : nullptr;
    to.next = i + 1 < storage->size() ? &(*storage)[i + 1] : nullptr;
  }
  *record = Envelope{};
  // An envelope without keys gives a null list and a count of 0.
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
  return evaluateEnvelope(&record, narrowToFloat(time));
}

}  // namespace pellmora

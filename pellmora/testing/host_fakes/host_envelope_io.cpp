/*
 * Moves envelopes between host keys and envelope text files, using the name and direction held by
 * a file state. Reading places the parsed keys in a separate envelope and then moves them over;
 * writing goes through the single-precision record.
 */
#include <vector>

#include "pellmora/envelope/envelope.h"
#include "pellmora/envelope/envelope_text.h"
#include "pellmora/testing/host_fakes/host_tables_records.h"

namespace pellmora {

int standInReadEnvelope(HostEnvelope* env, HostFileState* state) {
  if (env == nullptr || state == nullptr || state->writing) return 0;
  Envelope* read = readEnvelopeText(state->name.c_str());
  if (read == nullptr) return 0;
  // Gathered apart from the target, so that its old keys cannot survive at times the file does not
  // mention.
  HostEnvelope loaded;
  for (const EnvelopeKey* key = read->keys; key != nullptr; key = key->next) {
    HostKey* to = standInPlaceKey(&loaded, key->time, key->value);
    if (to == nullptr) continue;
    to->shape = key->shape;
    to->attributes[0] = key->tension;
    to->attributes[1] = key->continuity;
    to->attributes[2] = key->bias;
    for (int p = 0; p < 4; ++p) to->attributes[3 + p] = key->param[p];
  }
  env->keys = std::move(loaded.keys);
  env->preBehavior = read->preBehavior;
  env->postBehavior = read->postBehavior;
  freeEnvelope(read);
  return 1;
}

int standInWriteEnvelope(HostEnvelope* env, HostFileState* state) {
  if (env == nullptr || state == nullptr || !state->writing) return 0;
  std::vector<EnvelopeKey> storage;
  Envelope record;
  standInEnvelopeRecord(env, &storage, &record);
  return writeEnvelopeText(state->name.c_str(), &record);
}

}  // namespace pellmora

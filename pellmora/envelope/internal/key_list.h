#pragma once

#include <cstdlib>

#include "pellmora/envelope/envelope.h"

// Creation of the zero-filled heap records that the envelope readers build;
// freeEnvelope releases them with std::free.
namespace pellmora::envelope_internal {

// Returns a new zero-filled envelope, or null when memory runs out.
inline Envelope* allocateEnvelope() {
  return static_cast<Envelope*>(std::calloc(1, sizeof(Envelope)));
}

// Appends a new zero-filled key after `last` (null: as the first key of
// `env`) and returns it, or null when memory runs out. The count is the
// caller's business.
inline EnvelopeKey* appendKey(Envelope* env, EnvelopeKey* last) {
  auto* key = static_cast<EnvelopeKey*>(std::calloc(1, sizeof(EnvelopeKey)));
  if (!key) return nullptr;
  key->prev = last;
  if (last) {
    last->next = key;
  } else {
    env->keys = key;
  }
  return key;
}

}  // namespace pellmora::envelope_internal

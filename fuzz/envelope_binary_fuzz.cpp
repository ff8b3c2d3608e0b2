// Fuzz target: the binary envelope reader over arbitrary bytes.

#include <cstdint>
#include <cstring>

#include "fuzz/envelope_checks.h"
#include "fuzz/fuzz_support.h"
#include "pellmora/envelope/envelope_binary.h"
#include "pellmora/envelope/envelope_text.h"

using namespace pellmora;
using namespace pellmora::fuzz;

// The input is served through a path because the reader opens files, and a null result, meaning
// the bytes were rejected, ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile input;
  input.set(data, size);
  Envelope* env = readEnvelopeBinary(input.path());
  if (!env) return 0;
  // The size test comes first so that memcmp never reads past a shorter input.
  check(size >= 14 && std::memcmp(data, "ENVL", 4) == 0,
        "an envelope comes only from an ENVL chunk with one subchunk head");
  // Runs before the loops below, since it stops on a cyclic list that they would follow forever.
  checkKeyList(env);
  // Every key takes a 14-byte subchunk at least.
  check(static_cast<int64_t>(env->keyCount) * 14 <= static_cast<int64_t>(size),
        "no more keys than the bytes hold");
  // A code of 0xFFFF wrongly sign-extended would show up here as -1.
  check(env->preBehavior >= 0 && env->preBehavior <= 0xFFFF && env->postBehavior >= 0 &&
            env->postBehavior <= 0xFFFF,
        "behaviours are U2 codes");
  for (const EnvelopeKey* k = env->keys; k; k = k->next) {
    check(k->shape >= SHAPE_TCB && k->shape <= SHAPE_BEZ2, "shapes come from curve tags");
  }
  probeEnvelope(env);
  // The caller owns the envelope, so each run must free it.
  freeEnvelope(env);
  return 0;
}

// Fuzz target: the envelope text reader over arbitrary bytes, and the
// writer's block read back through it.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/envelope_checks.h"
#include "fuzz/fuzz_support.h"
#include "pellmora/envelope/envelope_text.h"
#include "pellmora/text/c_number.h"

namespace {

using namespace pellmora;
using namespace pellmora::fuzz;

// The text the writer gives a float, which is what survives a round trip.
bool sameText(float a, float b) {
  char ta[32];
  char tb[32];
  char* ea = text::formatCDouble(ta, ta + sizeof ta, a);
  char* eb = text::formatCDouble(tb, tb + sizeof tb, b);
  check(ea && eb, "a float's text fits 32 bytes");
  return ea - ta == eb - tb && std::memcmp(ta, tb, static_cast<size_t>(ea - ta)) == 0;
}

// A written block reads back with the same keys to six significant digits;
// shapes 1 to 4 come back with their parameters one place later.
void checkReadBack(const Envelope* written, const Envelope* back) {
  check(back->keyCount == written->keyCount, "read back: key count");
  check(back->preBehavior == written->preBehavior, "read back: pre behaviour");
  check(back->postBehavior == written->postBehavior, "read back: post behaviour");
  const EnvelopeKey* a = written->keys;
  const EnvelopeKey* b = back->keys;
  for (; a && b; a = a->next, b = b->next) {
    check(b->shape == a->shape, "read back: shape");
    check(sameText(b->value, a->value), "read back: value");
    check(sameText(b->time, a->time), "read back: time");
    if (a->shape == SHAPE_TCB) {
      check(sameText(b->tension, a->tension) && sameText(b->continuity, a->continuity) &&
                sameText(b->bias, a->bias) && sameText(b->param[0], a->param[0]) &&
                sameText(b->param[1], a->param[1]),
            "read back: TCB parameters");
    } else if (a->shape == SHAPE_BEZ2) {
      for (int i = 0; i < 4; ++i) check(sameText(b->param[i], a->param[i]), "read back: handles");
    } else {
      check(b->param[0] == 0.0f && sameText(b->param[1], a->param[0]),
            "read back: shifted parameters");
    }
  }
  check(!a && !b, "read back: same list length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile input;
  static MemoryFile output;
  input.set(data, size);

  if (Envelope* env = readEnvelopeText(input.path())) {
    checkKeyList(env);
    probeEnvelope(env);
    check(writeEnvelopeText(output.path(), env) == 1, "writer succeeds on a memory file");
    Envelope* back = readEnvelopeText(output.path());
    check(back != nullptr, "written block reads back");
    checkKeyList(back);
    checkReadBack(env, back);
    freeEnvelope(back);
    freeEnvelope(env);
  }

  // The same bytes as a stream of blocks, as a motion file's reader takes them.
  if (std::FILE* file = std::fopen(input.path(), "r")) {
    for (int i = 0; i < 16; ++i) {
      Envelope* block = readEnvelopeBlock(file);
      if (!block) break;
      checkKeyList(block);
      freeEnvelope(block);
    }
    (void)std::fclose(file);  // read only
  }
  return 0;
}

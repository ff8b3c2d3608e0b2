#include "pellmora/envelope/envelope_binary.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pellmora/binio/binary_file.h"
#include "pellmora/envelope/envelope_text.h"
#include "pellmora/envelope/internal/key_list.h"

namespace pellmora {

namespace {

using envelope_internal::allocateEnvelope;
using envelope_internal::appendKey;

// A tag as the big-endian 4-byte number it is stored as.
constexpr uint32_t tagOf(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[3]));
}

constexpr uint32_t TAG_ENVL = tagOf("ENVL");
constexpr uint32_t TAG_KEY = tagOf("KEY ");
constexpr uint32_t TAG_SPAN = tagOf("SPAN");
constexpr uint32_t TAG_PRE = tagOf("PRE ");
constexpr uint32_t TAG_POST = tagOf("POST");
constexpr uint32_t TAG_TCB = tagOf("TCB ");
constexpr uint32_t TAG_HERM = tagOf("HERM");
constexpr uint32_t TAG_BEZI = tagOf("BEZI");
constexpr uint32_t TAG_LINE = tagOf("LINE");
constexpr uint32_t TAG_STEP = tagOf("STEP");
constexpr uint32_t TAG_BEZ2 = tagOf("BEZ2");

constexpr int MAX_SPAN_PARAMS = 4;

// Reads the file front to back and keeps the position that the area length
// is measured against. Every read needs all its bytes: a file that ends
// inside an item fails the read. A skip moves the position by its whole
// length even where the file ends sooner, as a seek would; a read after it
// then fails, so only bytes nobody reads may be missing.
class ChunkSource {
 public:
  explicit ChunkSource(std::FILE* file) : file_(file) {}

  bool bytes(void* out, size_t n) {
    if (std::fread(out, 1, n, file_) != n) return false;
    position_ += static_cast<int64_t>(n);
    return true;
  }
  // A big-endian item of `width` bytes, turned into host order.
  bool item(void* out, int32_t width) {
    if (!bytes(out, static_cast<size_t>(width))) return false;
    if (hostIsLittleEndian()) reverseItemBytes(out, width, 1);
    return true;
  }
  bool u4(uint32_t* out) {
    return item(out, 4);
  }
  bool u2(uint16_t* out) {
    return item(out, 2);
  }
  bool f4(float* out) {
    return item(out, 4);
  }
  // Skips by reading (pipes cannot seek), stopping early at the end of the
  // file; a read error fails.
  bool skip(int64_t n) {
    if (n <= 0) return true;
    position_ += n;
    unsigned char scratch[256];
    while (n > 0) {
      const size_t step = static_cast<size_t>(std::min<int64_t>(n, sizeof scratch));
      const size_t got = std::fread(scratch, 1, step, file_);
      n -= static_cast<int64_t>(got);
      if (got != step) return !std::ferror(file_);
    }
    return true;
  }
  int64_t position() const {
    return position_;
  }

 private:
  std::FILE* file_;
  int64_t position_ = 0;
};

bool readKey(ChunkSource& in, Envelope* env, EnvelopeKey** last, int64_t length) {
  if (length < 8) return false;
  EnvelopeKey* key = appendKey(env, *last);
  if (!key) return false;
  *last = key;
  ++env->keyCount;
  return in.f4(&key->time) && in.f4(&key->value) && in.skip(length - 8);
}

bool readBehavior(ChunkSource& in, int32_t* behavior, int64_t length) {
  if (length < 2) return false;
  uint16_t code = 0;
  if (!in.u2(&code)) return false;
  *behavior = code;
  return in.skip(length - 2);
}

bool readSpan(ChunkSource& in, EnvelopeKey* key, int64_t length) {
  if (!key || length < 4) return false;
  uint32_t curve = 0;
  if (!in.u4(&curve)) return false;
  const int n = static_cast<int>(std::min<int64_t>((length - 4) / 4, MAX_SPAN_PARAMS));
  float params[MAX_SPAN_PARAMS] = {};
  for (int i = 0; i < n; ++i) {
    if (!in.f4(&params[i])) return false;
  }
  if (!in.skip(length - (4 + 4 * n))) return false;
  switch (curve) {
    case TAG_TCB:
      if (n < 3) return false;
      key->shape = SHAPE_TCB;
      key->tension = params[0];
      key->continuity = params[1];
      key->bias = params[2];
      return true;
    case TAG_HERM:
    case TAG_BEZI:
    case TAG_BEZ2:
      key->shape = curve == TAG_HERM ? SHAPE_HERM : curve == TAG_BEZI ? SHAPE_BEZI : SHAPE_BEZ2;
      for (int i = 0; i < n; ++i) key->param[i] = params[i];
      return true;
    case TAG_LINE: key->shape = SHAPE_LINE; return true;
    case TAG_STEP: key->shape = SHAPE_STEP; return true;
    default:  // an unknown curve leaves the key as it was
      return true;
  }
}

// Reads the subchunks after the chunk header into `env`; false on any
// rejection or when the file ends inside an item that is read.
bool readSubchunks(ChunkSource& in, Envelope* env, uint16_t areaLength) {
  EnvelopeKey* last = nullptr;
  EnvelopeKey* current = nullptr;
  uint32_t tag = 0;
  uint16_t rawLength = 0;
  if (!in.u4(&tag) || !in.u2(&rawLength)) return false;
  // The first subchunk is handled even for an area length of 0. Every pass
  // takes at least six bytes, so the loop ends within the 16-bit area.
  for (;;) {
    const int64_t length = rawLength + (rawLength & 1);
    bool ok = true;
    switch (tag) {
      case TAG_KEY:
        ok = readKey(in, env, &last, length);
        current = last;
        break;
      case TAG_PRE: ok = readBehavior(in, &env->preBehavior, length); break;
      case TAG_POST: ok = readBehavior(in, &env->postBehavior, length); break;
      case TAG_SPAN: ok = readSpan(in, current, length); break;
      default: ok = in.skip(length); break;
    }
    if (!ok) return false;
    if (in.position() - 8 >= areaLength) return true;
    if (!in.u4(&tag) || !in.u2(&rawLength)) return false;
  }
}

}  // namespace

Envelope* readEnvelopeBinary(const char* path) {
  if (!path) return nullptr;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  ChunkSource in(file);
  uint32_t tag = 0;
  uint16_t areaLength = 0;
  Envelope* env = nullptr;
  if (in.u4(&tag) && in.u2(&areaLength) && tag == TAG_ENVL) {
    env = allocateEnvelope();
    if (env && !(in.skip(2) && readSubchunks(in, env, areaLength))) {
      freeEnvelope(env);
      env = nullptr;
    }
  }
  (void)std::fclose(file);  // read only: nothing to lose
  return env;
}

}  // namespace pellmora

#pragma once

#include "pellmora/envelope/envelope.h"

// The binary envelope form: a big-endian "ENVL" chunk (tag, U2 length of the
// subchunk area counted from byte 8, two unread bytes) holding subchunks of
// tag, U2 body length and body, odd bodies padded by one byte:
//   "KEY "  F4 time, F4 value          appends a key, the current key
//   "SPAN"  curve tag, up to four F4   shape and parameters of the current key
//   "PRE "  U2 code                    preBehavior
//   "POST"  U2 code                    postBehavior
// Other tags are skipped. The minimum body lengths (8, 4, 2, 2) apply to the
// length after it has been rounded up to even.
namespace pellmora {

// Reads the binary envelope at the start of the file at `path`. Returns a new
// envelope owned by the caller (release it with freeEnvelope), or null with
// nothing left allocated or open when the file cannot be opened, is not an
// "ENVL" chunk, breaks a subchunk rule, or ends inside an item the reader
// needs (a chunk or subchunk head, a key's time and value, a behaviour code,
// a curve tag or its parameters). Bytes that are only skipped may be missing:
// a last subchunk that declares more than the file holds, or lacks its pad
// byte, still gives the keys read before the area ended.
Envelope* readEnvelopeBinary(const char* path);

}  // namespace pellmora

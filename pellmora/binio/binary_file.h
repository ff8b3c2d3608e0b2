#pragma once

#include <cstdint>
#include <cstdio>

namespace pellmora {

// A binary file with the machine's and the file's byte order. Every 2- and
// 4-byte item that passes through it is byte-reversed when the two differ.
// Failures are sticky: once `status` is BINARY_FILE_FAILED every transfer and
// seek returns 0 and only closeBinaryFile still acts.
struct BinaryFile {
  std::FILE* file;    // the open file; null after a failed open
  int32_t kind;       // kept for the caller; attach accepts only 0
  int32_t status;     // BINARY_FILE_FAILED, or the read offset in bytes
  int32_t hostOrder;  // byte order of the machine
  int32_t fileOrder;  // byte order of the file's data
};

inline constexpr int32_t BINARY_FILE_FAILED = INT32_MIN;
inline constexpr int32_t BYTE_ORDER_LITTLE = 0;
inline constexpr int32_t BYTE_ORDER_BIG = 1;

// Returns 1 when the machine stores the least significant byte first.
int hostIsLittleEndian();

// Opens `path` with the standard open `mode` (such as "rb"). Returns 1, or 0
// with the handle failed and `file` null when the open fails.
int openBinaryFile(BinaryFile* handle, const char* path, const char* mode, int32_t kind,
                   int32_t fileOrder);

// Wraps an open stream, which the handle then owns; the read offset starts
// at the stream's position (0 for a stream that has none). Returns 0 and
// changes nothing for a null handle or stream or a `kind` other than 0.
int attachBinaryFile(BinaryFile* handle, std::FILE* file, int32_t kind, int32_t fileOrder);

// Closes the file, if any, and sets `file` to null; returns 1.
int closeBinaryFile(BinaryFile* handle);

// Returns 1 while the handle has not failed.
int binaryFileOk(const BinaryFile* handle);

// Returns 1 for a transfer result of 0 or more; a negative one fails the
// handle and gives 0.
int checkTransfer(BinaryFile* handle, int64_t result);

// Returns 1 when the file's byte order is the machine's.
int sameByteOrder(const BinaryFile* handle);

// Reverses in place the bytes of each of `count` items of `width` bytes.
// Widths below 2 and counts below 1 do nothing.
void reverseItemBytes(void* data, int32_t width, int32_t count);

// Read up to `count` items into `buffer`; return the number of whole items
// read (0 on a failed handle). A short read keeps the handle usable; the
// items not read keep what the buffer held, apart from the bytes of a partly
// read item. The read offset grows by the bytes of the whole items.
int32_t readInt8(BinaryFile* handle, int8_t* buffer, int32_t count);
int32_t readInt16(BinaryFile* handle, int16_t* buffer, int32_t count);
int32_t readInt32(BinaryFile* handle, int32_t* buffer, int32_t count);
int32_t readUInt8(BinaryFile* handle, uint8_t* buffer, int32_t count);
int32_t readUInt16(BinaryFile* handle, uint16_t* buffer, int32_t count);
int32_t readUInt32(BinaryFile* handle, uint32_t* buffer, int32_t count);
int32_t readFloat32(BinaryFile* handle, float* buffer, int32_t count);

// Write `count` items from `data`, which stays unchanged. Return 1 when all
// were written; 0 when the handle had failed, or when fewer were written
// (full disk, no memory for the reversed copy), which fails the handle.
int writeInt8(BinaryFile* handle, const int8_t* data, int32_t count);
int writeInt16(BinaryFile* handle, const int16_t* data, int32_t count);
int writeInt32(BinaryFile* handle, const int32_t* data, int32_t count);
int writeUInt8(BinaryFile* handle, const uint8_t* data, int32_t count);
int writeUInt16(BinaryFile* handle, const uint16_t* data, int32_t count);
int writeUInt32(BinaryFile* handle, const uint32_t* data, int32_t count);
int writeFloat32(BinaryFile* handle, const float* data, int32_t count);

// Reads one NUL-terminated string stored with even length (characters, NUL,
// a pad byte when needed) into `buffer` of `capacity` bytes. Returns the
// bytes stored, pad included, or 0 for an empty string (consumed with its pad
// byte, handle usable) and on failure (handle failed): the file ends before a
// NUL, the padded string does not fit, or a move or the block read fails.
int32_t readString(BinaryFile* handle, char* buffer, int32_t capacity);

// Writes the characters of `string`, its NUL and a 0 pad byte when their
// count is odd, so that readString reads it back. Returns the bytes written,
// or 0 when the handle had failed or a write came up short (which fails it).
int32_t writeString(BinaryFile* handle, const char* string);

// Move to `offset` from the start, or by `delta` from the current position.
// Return 1 when the move succeeded; 0 when it failed or the handle had
// failed. Neither changes `status`.
int seekTo(BinaryFile* handle, long offset);
int seekBy(BinaryFile* handle, long delta);

}  // namespace pellmora

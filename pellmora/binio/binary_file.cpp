#include "pellmora/binio/binary_file.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pellmora {

namespace {

// Grows the read offset without overflowing it; an offset beyond the int32
// range stays at its largest value, which is never the failed mark.
void advanceStatus(BinaryFile* handle, int64_t bytes) {
  const int64_t next = static_cast<int64_t>(handle->status) + bytes;
  handle->status = next > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                              : static_cast<int32_t>(next);
}

void fail(BinaryFile* handle) {
  handle->status = BINARY_FILE_FAILED;
}

void setOrders(BinaryFile* handle, int32_t kind, int32_t fileOrder) {
  handle->kind = kind;
  handle->fileOrder = fileOrder;
  handle->hostOrder = hostIsLittleEndian() ? BYTE_ORDER_LITTLE : BYTE_ORDER_BIG;
}

// The item readers: one routine for every width and element type.
template <typename T>
int32_t readItems(BinaryFile* handle, T* buffer, int32_t count) {
  if (!handle || !binaryFileOk(handle) || !handle->file || !buffer || count <= 0) return 0;
  const size_t got = std::fread(buffer, sizeof(T), static_cast<size_t>(count), handle->file);
  if (!checkTransfer(handle, static_cast<int64_t>(got))) return 0;
  // Only the items read are turned to host order; the rest of the buffer is
  // the caller's and stays as it was.
  if (!sameByteOrder(handle)) {
    reverseItemBytes(buffer, sizeof(T), static_cast<int32_t>(got));
  }
  advanceStatus(handle, static_cast<int64_t>(got) * static_cast<int64_t>(sizeof(T)));
  return static_cast<int32_t>(got);
}

// The item writers: a reversed copy when the orders differ, so the caller's
// data never changes. Anything short of every item fails the handle.
template <typename T>
int writeItems(BinaryFile* handle, const T* data, int32_t count) {
  if (!handle || !binaryFileOk(handle) || !handle->file || count < 0 || (!data && count > 0)) {
    return 0;
  }
  if (count == 0) return 1;
  const size_t n = static_cast<size_t>(count);
  size_t written = 0;
  if (sameByteOrder(handle)) {
    written = std::fwrite(data, sizeof(T), n, handle->file);
  } else if (void* scratch = std::malloc(n * sizeof(T))) {
    std::memcpy(scratch, data, n * sizeof(T));
    reverseItemBytes(scratch, sizeof(T), count);
    written = std::fwrite(scratch, sizeof(T), n, handle->file);
    std::free(scratch);
  }
  if (!checkTransfer(handle, static_cast<int64_t>(written))) return 0;
  if (written != n) {
    fail(handle);
    return 0;
  }
  return 1;
}

int seek(BinaryFile* handle, long offset, int whence) {
  if (!handle || !binaryFileOk(handle) || !handle->file) return 0;
  return std::fseek(handle->file, offset, whence) == 0 ? 1 : 0;
}

}  // namespace

int hostIsLittleEndian() {
  return std::endian::native == std::endian::little ? 1 : 0;
}

int openBinaryFile(BinaryFile* handle, const char* path, const char* mode, int32_t kind,
                   int32_t fileOrder) {
  if (!handle) return 0;
  handle->status = 0;
  setOrders(handle, kind, fileOrder);
  handle->file = path && mode ? std::fopen(path, mode) : nullptr;
  if (!handle->file) {
    fail(handle);
    return 0;
  }
  return 1;
}

int attachBinaryFile(BinaryFile* handle, std::FILE* file, int32_t kind, int32_t fileOrder) {
  if (!handle || !file || kind != 0) return 0;
  const long offset = std::ftell(file);
  // A stream without a position (a pipe) starts at 0.
  handle->status = offset < 0 ? 0
                   : offset > std::numeric_limits<int32_t>::max()
                       ? std::numeric_limits<int32_t>::max()
                       : static_cast<int32_t>(offset);
  setOrders(handle, kind, fileOrder);
  handle->file = file;
  return 1;
}

int closeBinaryFile(BinaryFile* handle) {
  if (handle && handle->file) {
    // Closing always counts as done (the result is 1); a writer that must know its
    // data reached the file flushes and checks before it closes.
    (void)std::fclose(handle->file);
    handle->file = nullptr;  // a second close must not close it again
  }
  return 1;
}

int binaryFileOk(const BinaryFile* handle) {
  return handle && handle->status != BINARY_FILE_FAILED ? 1 : 0;
}

int checkTransfer(BinaryFile* handle, int64_t result) {
  if (result >= 0) return 1;
  if (handle) fail(handle);
  return 0;
}

int sameByteOrder(const BinaryFile* handle) {
  return handle && handle->fileOrder == handle->hostOrder ? 1 : 0;
}

void reverseItemBytes(void* data, int32_t width, int32_t count) {
  if (!data || width < 2 || count <= 0) return;
  auto* item = static_cast<unsigned char*>(data);
  for (int32_t i = 0; i < count; ++i, item += width) {
    for (int32_t a = 0, b = width - 1; a < b; ++a, --b) {
      const unsigned char t = item[a];
      item[a] = item[b];
      item[b] = t;
    }
  }
}

int32_t readInt8(BinaryFile* h, int8_t* b, int32_t n) {
  return readItems(h, b, n);
}
int32_t readInt16(BinaryFile* h, int16_t* b, int32_t n) {
  return readItems(h, b, n);
}
int32_t readInt32(BinaryFile* h, int32_t* b, int32_t n) {
  return readItems(h, b, n);
}
int32_t readUInt8(BinaryFile* h, uint8_t* b, int32_t n) {
  return readItems(h, b, n);
}
int32_t readUInt16(BinaryFile* h, uint16_t* b, int32_t n) {
  return readItems(h, b, n);
}
int32_t readUInt32(BinaryFile* h, uint32_t* b, int32_t n) {
  return readItems(h, b, n);
}
int32_t readFloat32(BinaryFile* h, float* b, int32_t n) {
  return readItems(h, b, n);
}

int writeInt8(BinaryFile* h, const int8_t* d, int32_t n) {
  return writeItems(h, d, n);
}
int writeInt16(BinaryFile* h, const int16_t* d, int32_t n) {
  return writeItems(h, d, n);
}
int writeInt32(BinaryFile* h, const int32_t* d, int32_t n) {
  return writeItems(h, d, n);
}
int writeUInt8(BinaryFile* h, const uint8_t* d, int32_t n) {
  return writeItems(h, d, n);
}
int writeUInt16(BinaryFile* h, const uint16_t* d, int32_t n) {
  return writeItems(h, d, n);
}
int writeUInt32(BinaryFile* h, const uint32_t* d, int32_t n) {
  return writeItems(h, d, n);
}
int writeFloat32(BinaryFile* h, const float* d, int32_t n) {
  return writeItems(h, d, n);
}

int32_t readString(BinaryFile* handle, char* buffer, int32_t capacity) {
  if (!handle || !binaryFileOk(handle) || !handle->file) return 0;
  if (!buffer) capacity = 0;
  const long start = std::ftell(handle->file);
  if (start < 0) {
    fail(handle);
    return 0;
  }
  // n counts the characters and the NUL.
  int64_t n = 0;
  for (;;) {
    const int c = std::getc(handle->file);
    if (c == EOF) {
      checkTransfer(handle, -1);
      return 0;
    }
    ++n;
    if (c == 0) break;
  }
  if (n == 1) {  // empty string: step over the NUL and its pad byte
    if (std::fseek(handle->file, start + 2, SEEK_SET) != 0) {
      fail(handle);
    } else {
      advanceStatus(handle, 2);
    }
    return 0;
  }
  const int64_t m = n + (n & 1);
  if (m > capacity) {
    fail(handle);
    return 0;
  }
  if (std::fseek(handle->file, start, SEEK_SET) != 0) {
    fail(handle);
    return 0;
  }
  if (std::fread(buffer, 1, static_cast<size_t>(m), handle->file) != static_cast<size_t>(m)) {
    fail(handle);
    return 0;
  }
  advanceStatus(handle, m);
  return static_cast<int32_t>(m);
}

int32_t writeString(BinaryFile* handle, const char* string) {
  if (!handle || !binaryFileOk(handle) || !handle->file || !string) return 0;
  const size_t length = std::strlen(string);
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 2) return 0;
  const size_t withNul = length + 1;
  size_t written = std::fwrite(string, 1, withNul, handle->file);
  if (written == withNul && (withNul & 1) != 0) {
    const char pad = 0;
    written += std::fwrite(&pad, 1, 1, handle->file);
  }
  const size_t expected = withNul + (withNul & 1);
  if (written != expected) {
    fail(handle);
    return 0;
  }
  return static_cast<int32_t>(expected);
}

int seekTo(BinaryFile* handle, long offset) {
  return seek(handle, offset, SEEK_SET);
}
int seekBy(BinaryFile* handle, long delta) {
  return seek(handle, delta, SEEK_CUR);
}

}  // namespace pellmora

// Fuzz target: the binary file readers, readString, the writers and the
// seeks, checked against a model of the file. The first part of the input is
// a script of operations, the rest the file they run on.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pellmora/binio/binary_file.h"

namespace {

using namespace pellmora;
using namespace pellmora::fuzz;

// What the handle should do: the stream position, the read offset and
// whether it has failed, followed from the file's bytes.
struct Model {
  // Expected file contents: fixed while reading, grown and overwritten by the write operations.
  std::string bytes;
  // Stream offset in bytes; a seek may leave it past the end of the file.
  int64_t position = 0;
  // Expected handle.status while the handle works: a byte count that reads advance and seeks leave
  // alone.
  int64_t status = 0;
  // Sticky: once set, no operation clears it, and position and status are no longer compared.
  bool failed = false;
  // True when the file's byte order differs from the host's, so each item's bytes are swapped.
  bool reverse = false;

  // Adds in 64 bits and clamps to the int32 maximum, so a count one below the limit plus 4 stops
  // at the limit instead of wrapping.
  void advance(int64_t n) {
    status = std::min<int64_t>(status + n, std::numeric_limits<int32_t>::max());
  }
};

// A failed handle holds BINARY_FILE_FAILED in place of its byte count, so the count is compared
// only while the model has not failed.
void expectState(const BinaryFile& handle, const Model& model, const char* what) {
  check(binaryFileOk(&handle) == (model.failed ? 0 : 1), what);
  if (model.failed) {
    check(handle.status == BINARY_FILE_FAILED, what);
  } else {
    check(handle.status == model.status, what);
  }
}

// One item read of `width`-byte items through `read`, into a buffer of exactly
// `count` items so that the sanitizer sees any overrun.
template <typename T>
void readOp(BinaryFile* handle, Model* model, int32_t count,
            int32_t (*read)(BinaryFile*, T*, int32_t)) {
  constexpr int64_t width = sizeof(T);
  // A negative count still reaches the reader below, but the buffer then has no cells. malloc(0)
  // may return null, hence the guard on the fill.
  const size_t cells = static_cast<size_t>(std::max(count, 0));
  T* buffer = static_cast<T*>(std::malloc(cells * sizeof(T)));
  // The fill makes an item that was counted but not stored likely to differ from the file's bytes.
  if (cells > 0) std::memset(buffer, 0xA5, cells * sizeof(T));
  const int32_t got = read(handle, buffer, count);
  if (model->failed || count <= 0) {
    check(got == 0, "no items from a failed handle or an empty request");
  } else {
    const int64_t size = static_cast<int64_t>(model->bytes.size());
    // After a seek past the end the difference is negative, which means nothing is available.
    const int64_t available = std::max<int64_t>(0, size - model->position);
    // With 10 bytes, position 3 and four 4-byte items asked for, 7 bytes are available and whole
    // is 1.
    const int64_t whole = std::min<int64_t>(count, available / width);
    check(got == whole, "read returns the whole items the file holds");
    for (int64_t i = 0; i < whole; ++i) {
      unsigned char expected[sizeof(T)];
      std::memcpy(expected, model->bytes.data() + model->position + i * width, sizeof(T));
      if (model->reverse) std::reverse(expected, expected + sizeof(T));
      // Comparing bytes rather than values lets float items with NaN patterns match.
      unsigned char item[sizeof(T)];
      std::memcpy(item, buffer + i, sizeof(T));
      check(std::memcmp(expected, item, sizeof(T)) == 0, "items in the asked order");
    }
    // The stream also consumes the bytes of a trailing partial item, while status counts whole
    // items. In the example above the position moves by 7 to 10, but status grows by 4.
    model->position += std::min<int64_t>(static_cast<int64_t>(count) * width, available);
    model->advance(whole * width);
  }
  std::free(buffer);
}

// Predicts readString from the model's bytes: it looks for the NUL, rounds the length up to an
// even size, then decides between failure, an empty string and a full copy. The buffer has exactly
// capacity bytes, and a negative capacity gets none.
void readStringOp(BinaryFile* handle, Model* model, int32_t capacity) {
  const size_t cells = static_cast<size_t>(std::max(capacity, 0));
  char* buffer = static_cast<char*>(std::malloc(cells));
  const int32_t got = readString(handle, buffer, capacity);
  if (model->failed) {
    check(got == 0, "no string from a failed handle");
    std::free(buffer);
    return;
  }
  const int64_t size = static_cast<int64_t>(model->bytes.size());
  const int64_t start = model->position;
  const size_t nul =
      start < size ? model->bytes.find('\0', static_cast<size_t>(start)) : std::string::npos;
  if (nul == std::string::npos) {
    model->failed = true;  // the file ends before a NUL
  } else {
    // n counts the NUL and m adds the pad byte: "ab" has n = 3 and m = 4, "abc" has 4 and 4.
    const int64_t n = static_cast<int64_t>(nul) - start + 1;
    const int64_t m = n + (n & 1);
    // An empty string moves on by two bytes whatever the capacity, and is expected to work even if
    // its pad byte lies past the end of the file.
    if (n == 1) {
      model->position = start + 2;
      model->advance(2);
    } else if (m > capacity || start + m > size) {
      model->failed = true;
    } else {
      check(got == m, "string length with its pad byte");
      check(std::memcmp(buffer, model->bytes.data() + start, static_cast<size_t>(m)) == 0,
            "string bytes as stored");
      model->position = start + m;
      model->advance(m);
    }
  }
  // The return value is 0 both for a failure and for an empty string; the handle's state tells
  // them apart.
  if (model->failed || nul == static_cast<size_t>(start)) check(got == 0, "0 for none or empty");
  std::free(buffer);
}

// A seek is judged by the sign of its target alone, so offsets past the end succeed. A refused
// seek leaves the position as it was and does not fail the handle.
void seekOp(BinaryFile* handle, Model* model, bool relative, int64_t amount) {
  const int result = relative ? seekBy(handle, static_cast<long>(amount))
                              : seekTo(handle, static_cast<long>(amount));
  if (model->failed) {
    check(result == 0, "no seek on a failed handle");
    return;
  }
  const int64_t target = relative ? model->position + amount : amount;
  check(result == (target >= 0 ? 1 : 0), "a seek succeeds exactly to offsets from 0 on");
  if (target >= 0) model->position = target;
}

// Opens or attaches a handle on the input file, then runs up to 64 scripted operations on handle
// and model side by side, comparing their state after each one.
void runReads(FuzzedDataProvider* script, const std::string& bytes, const MemoryFile& file) {
  Model model;
  model.bytes = bytes;
  // Half of the runs use an arbitrary order value, the others 0 or 1.
  const int32_t fileOrder = script->ConsumeBool() ? script->ConsumeIntegral<int32_t>()
                                                  : script->ConsumeIntegralInRange<int32_t>(0, 1);
  BinaryFile handle{};
  if (script->ConsumeBool()) {
    check(openBinaryFile(&handle, file.path(), "rb", script->ConsumeIntegral<int32_t>(),
                         fileOrder) == 1,
          "open of an existing file");
  } else {
    std::FILE* stream = std::fopen(file.path(), "rb");
    check(stream != nullptr, "fopen");
    // The start may lie up to 4 bytes past the end, so reads that begin beyond the data are
    // covered too.
    const long start = script->ConsumeIntegralInRange<long>(0, static_cast<long>(bytes.size()) + 4);
    check(std::fseek(stream, start, SEEK_SET) == 0, "fseek");
    const int32_t kind = script->ConsumeBool() ? 0 : script->ConsumeIntegral<int32_t>();
    // After a refusal the stream still belongs to this function and is closed here; after success
    // it is closed through the handle.
    if (attachBinaryFile(&handle, stream, kind, fileOrder) != 1) {
      check(kind != 0, "attach refuses only a kind other than 0");
      (void)std::fclose(stream);  // nothing written yet
      return;
    }
    model.position = start;
    // An attached handle counts from the stream's current offset, not from 0.
    model.status = start;
  }
  // Taken from the order the handle settled on, since the requested value can be any integer.
  model.reverse = handle.fileOrder != handle.hostOrder;
  check(sameByteOrder(&handle) == (model.reverse ? 0 : 1), "sameByteOrder");

  for (int op = 0; op < 64 && script->remaining_bytes() > 0; ++op) {
    // Drawn for every operation, though only the item reads use it.
    const int32_t count = script->ConsumeIntegralInRange<int32_t>(-2, 40);
    switch (script->ConsumeIntegralInRange<int>(0, 11)) {
      case 0: readOp<int8_t>(&handle, &model, count, readInt8); break;
      case 1: readOp<int16_t>(&handle, &model, count, readInt16); break;
      case 2: readOp<int32_t>(&handle, &model, count, readInt32); break;
      case 3: readOp<uint8_t>(&handle, &model, count, readUInt8); break;
      case 4: readOp<uint16_t>(&handle, &model, count, readUInt16); break;
      case 5: readOp<uint32_t>(&handle, &model, count, readUInt32); break;
      case 6: readOp<float>(&handle, &model, count, readFloat32); break;
      case 7:
        readStringOp(&handle, &model, script->ConsumeIntegralInRange<int32_t>(-1, 300));
        break;
      case 8:
        seekOp(&handle, &model, false, script->ConsumeIntegralInRange<int64_t>(-8, 1 << 20));
        break;
      case 9:
        seekOp(&handle, &model, true, script->ConsumeIntegralInRange<int64_t>(-(1 << 20), 1 << 20));
        break;
      case 10: {
        const int64_t result = script->ConsumeIntegralInRange<int64_t>(-3, 3);
        // A negative result must fail the handle for good; zero or more returns 1 and changes
        // nothing, even on a handle that has already failed.
        const int ok = checkTransfer(&handle, result);
        check(ok == (result >= 0 ? 1 : 0), "checkTransfer by sign");
        if (result < 0) model.failed = true;
        break;
      }
      default:  // an offset at the end of the int32 range must saturate
        // Handle and model are moved together to one below the limit, so the next read of two or
        // more bytes must clamp. A failed handle is skipped because overwriting its status would
        // erase the failure mark.
        if (!model.failed) {
          handle.status = std::numeric_limits<int32_t>::max() - 1;
          model.status = handle.status;
        }
        break;
    }
    expectState(handle, model, "handle state follows the model");
  }
  // Closing must report success even when the handle has failed.
  check(closeBinaryFile(&handle) == 1, "close");
  check(handle.file == nullptr && closeBinaryFile(&handle) == 1, "a second close does nothing");
}

// Writes up to 16 scripted items and applies the same bytes to the model at its position. An empty
// write must also succeed.
template <typename T>
void writeOp(BinaryFile* handle, Model* model, FuzzedDataProvider* script,
             int (*write)(BinaryFile*, const T*, int32_t)) {
  const int32_t count = script->ConsumeIntegralInRange<int32_t>(0, 16);
  std::vector<T> items(static_cast<size_t>(count));
  for (T& item : items) {
    // Items are built from raw bits of the same width, so floats also take NaN and infinity
    // patterns.
    const auto bits = script->ConsumeIntegral<std::conditional_t<
        sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>>();
    std::memcpy(&item, &bits, sizeof(T));
  }
  // The copy catches a writer that swaps bytes in the caller's array instead of in its own
  // storage.
  const std::vector<T> before = items;
  const int result = write(handle, items.data(), count);
  check(items.empty() || std::memcmp(before.data(), items.data(), items.size() * sizeof(T)) == 0,
        "the caller's items stay unchanged");
  check(result == (model->failed ? 0 : 1), "write succeeds on a usable handle");
  if (model->failed) return;
  std::string out(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
  if (model->reverse) {
    // Reverses within each item, not across the array: two 16-bit items AB CD become BA DC.
    for (size_t i = 0; i < out.size(); i += sizeof(T)) {
      std::reverse(out.begin() + static_cast<long>(i),
                   out.begin() + static_cast<long>(i + sizeof(T)));
    }
  }
  const size_t at = static_cast<size_t>(model->position);
  // Seeks stay within the written bytes, so this extends the end and opens no gap.
  if (model->bytes.size() < at + out.size()) model->bytes.resize(at + out.size(), '\0');
  model->bytes.replace(at, out.size(), out);
  model->position += static_cast<int64_t>(out.size());
}

// Starts from an empty file, runs up to 32 writes and seeks, then compares the whole file with the
// model. Nothing here marks the model as failed, so every write is expected to succeed.
void runWrites(FuzzedDataProvider* script, MemoryFile* file) {
  file->set(nullptr, 0);
  Model model;
  BinaryFile handle{};
  check(openBinaryFile(&handle, file->path(), "w+b", 0,
                       script->ConsumeIntegralInRange<int32_t>(0, 1)) == 1,
        "open for writing");
  model.reverse = handle.fileOrder != handle.hostOrder;
  for (int op = 0; op < 32 && script->remaining_bytes() > 0; ++op) {
    switch (script->ConsumeIntegralInRange<int>(0, 8)) {
      case 0: writeOp<int8_t>(&handle, &model, script, writeInt8); break;
      case 1: writeOp<int16_t>(&handle, &model, script, writeInt16); break;
      case 2: writeOp<int32_t>(&handle, &model, script, writeInt32); break;
      case 3: writeOp<uint8_t>(&handle, &model, script, writeUInt8); break;
      case 4: writeOp<uint16_t>(&handle, &model, script, writeUInt16); break;
      case 5: writeOp<uint32_t>(&handle, &model, script, writeUInt32); break;
      case 6: writeOp<float>(&handle, &model, script, writeFloat32); break;
      case 7: {
        std::string text = script->ConsumeRandomLengthString(40);
        // Without a NUL, find returns npos and the minimum keeps the full length.
        text.resize(std::min(text.size(), text.find('\0')));  // up to the first NUL
        const int32_t written = writeString(&handle, text.c_str());
        // Text, NUL and a pad byte if needed to make the total even: "ab" takes 4 bytes, and so
        // does "abc".
        const size_t expected = text.size() + 1 + ((text.size() + 1) & 1);
        check(written == static_cast<int32_t>(expected), "writeString writes the padded string");
        std::string out = text;
        out.append(expected - text.size(), '\0');
        const size_t at = static_cast<size_t>(model.position);
        if (model.bytes.size() < at + out.size()) model.bytes.resize(at + out.size(), '\0');
        model.bytes.replace(at, out.size(), out);
        model.position += static_cast<int64_t>(out.size());
        break;
      }
      default: {
        // The range includes the end, so later writes can either overwrite or append.
        const int64_t to =
            script->ConsumeIntegralInRange<int64_t>(0, static_cast<int64_t>(model.bytes.size()));
        check(seekTo(&handle, static_cast<long>(to)) == 1, "seek within the written bytes");
        model.position = to;
        break;
      }
    }
  }
  // Must come before the comparison, since written bytes may still sit in the stream's buffer.
  closeBinaryFile(&handle);
  check(file->content() == model.bytes, "the file holds what was written");

  // Whatever was written reads back as padded strings without overrun.
  BinaryFile reader{};
  check(openBinaryFile(&reader, file->path(), "rb", 0, BYTE_ORDER_LITTLE) == 1, "reopen");
  Model readModel;
  readModel.bytes = model.bytes;
  // Stops at the first expected failure, such as a string without a NUL or one longer than 64
  // bytes.
  for (int i = 0; i < 8 && !readModel.failed; ++i) readStringOp(&reader, &readModel, 64);
  closeBinaryFile(&reader);
}

}  // namespace

// Splits the input into a script and file bytes, then runs the read check followed by the write
// check. Both files are static and reused between calls; each run replaces their contents first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile input;
  static MemoryFile output;
  if (size < 2) return 0;
  // The first byte gives the share of the input that is script.
  const size_t scriptSize = std::min<size_t>(size - 1, size_t{data[0]} * 2);
  // With 101 bytes and a first byte of 20, the script gets 40 bytes and the file 60. A first byte
  // of 0 leaves the script empty, so neither operation loop runs.
  FuzzedDataProvider script(data + 1, scriptSize);
  const std::string bytes(reinterpret_cast<const char*>(data + 1 + scriptSize),
                          size - 1 - scriptSize);
  input.set(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  runReads(&script, bytes, input);
  // Continues with whatever script the reads left over, so a script used up there gives no write
  // operations.
  runWrites(&script, &output);
  return 0;
}

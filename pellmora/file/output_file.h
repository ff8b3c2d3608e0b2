#pragma once

// An output file that takes its final name only once it is complete.
//
// The bytes go to an unnamed file in the final file's directory (O_TMPFILE),
// linked in under the final name after the last byte is written, so a process
// killed at any moment leaves nothing behind; where the file system refuses
// unnamed files, to a named temporary beside the final file, renamed over it
// at the end. A file that replaces an existing one has its data made durable
// (fdatasync) before it takes the name, so a power cut leaves the old file or
// the new one, never an empty or partial file where a good one was; a file
// that replaces nothing is not synced.
//
// Bytes are collected in a chunk of OUTPUT_CHUNK_SIZE bytes and written a
// chunk at a time: a few large writes per file, and the same memory for any
// file size. The chunk is kept from one file to the next.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace pellmora {

inline constexpr std::size_t OUTPUT_CHUNK_SIZE = std::size_t{1} << 20;

// The file-system calls an output file makes, one member per call, with the
// arguments and results of the POSIX call of the same name (errno set on
// failure). A test substitutes its own table to watch the order of the calls
// or to make one of them fail.
struct OutputFileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fdatasync)(int fd);
  int (*close)(int fd);
  int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  // 0 when something (of any kind) has that name, as lstat.
  int (*lstat)(const char* path, struct stat* info);
};

// The calls of the running system.
extern const OutputFileCalls SYSTEM_OUTPUT_FILE_CALLS;

// One output file in progress, or none. Reusable: open, append, commit, then
// open the next. Destroying it, or opening the next, discards an uncommitted
// file.
struct OutputFile {
  const OutputFileCalls* calls = &SYSTEM_OUTPUT_FILE_CALLS;
  std::unique_ptr<char[]> chunk;  // OUTPUT_CHUNK_SIZE bytes once the first file opened
  std::size_t used = 0;           // bytes waiting in the chunk
  int fd = -1;
  bool failed = false;    // a write failed: the file can no longer be committed
  std::string path;       // the final name
  std::string temporary;  // the named temporary; empty while the file is unnamed
  OutputFile() = default;
  explicit OutputFile(const OutputFileCalls* fileCalls) : calls(fileCalls) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// What is at `path` when an output file may not take that name: "a symbolic
// link", "a directory", "a device", "a FIFO", "a socket" or "a special file";
// null when a regular file or nothing is there (or it cannot be looked at).
// An output replaces only a regular file: a link is never followed nor
// replaced, and a device (even /dev/null) is never renamed over.
const char* outputFileRefusedKind(const char* path,
                                  const OutputFileCalls* calls = &SYSTEM_OUTPUT_FILE_CALLS);

// Starts the file that will be named `path`. Returns 1, or 0 when no file can
// be created in that directory, or when something that is not a regular file
// has that name (outputFileRefusedKind; errno EISDIR for a directory, ELOOP
// for a symbolic link, EEXIST for the others). Throws std::bad_alloc when the chunk does
// not fit in memory.
int outputFileOpen(OutputFile* file, const char* path);

// Adds `size` bytes. Returns 1, or 0 once a write has failed (the file is
// then discarded on commit).
int outputFileAppend(OutputFile* file, const char* data, std::size_t size);

// outputFileAppend as a line sink: `context` is the OutputFile.
int outputFileSink(void* context, const char* line, std::size_t length);

// Writes what is left, makes the data durable when the file replaces one, and
// gives it its final name. Returns 1 when the file is in place; 0 when it is
// not, and then an earlier file of that name stays as it was and no temporary
// is left. Something other than a regular file that took the name since the
// open is not replaced either (errno as for outputFileOpen).
int outputFileCommit(OutputFile* file);

// Writes what is left and, when the file will replace one, has the system
// start writing its data to the disk at once, so that the sync of a later
// outputFileCommit finds it under way: a caller with other work commits the
// file after that work. Returns 1, or 0 once a write has failed (the commit
// then fails and discards the file).
int outputFileStartCommit(OutputFile* file);

// Drops the file in progress, if any; an earlier file of its name stays.
void outputFileDiscard(OutputFile* file);

// Named temporaries are ".pellmora.<pid>.<start>.<n>.tmp": the writing process's id,
// its start time (field 22 of /proc/<pid>/stat, clock ticks since boot) and a serial.
// Removes from `directory` each such temporary whose process no longer runs: no process
// of that id, or one that started at another time (the id was reused). Temporaries of
// the older form ".pellmora.<pid>.<n>.tmp" go when no process has that id. Nothing is
// removed where /proc cannot tell. Returns how many were removed.
int outputRemoveStaleTemporaries(const char* directory);

}  // namespace pellmora

#include "pellmora/file/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace pellmora {
namespace {

int systemOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

// The directory part of `path` with its trailing '/', or "./" for a bare name.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Temporary names are unique within the process by this counter and across
// processes by the process id; all threads share it.
std::atomic<unsigned> temporarySerial{0};

// A fresh temporary name in `directory`. It is short, so a final name near
// the length limit still gets a temporary beside it.
std::string temporaryName(const std::string& directory) {
  char name[64] = ".pellmora.";
  char* end = std::to_chars(name + 10, name + 30, static_cast<long>(::getpid())).ptr;
  *end++ = '.';
  end = std::to_chars(end, name + 50, temporarySerial.fetch_add(1)).ptr;
  std::string path = directory;
  path.append(name, static_cast<std::size_t>(end - name)).append(".tmp");
  return path;
}

int openUnnamed(const OutputFile* file, const std::string& directory) {
  int fd;
  do {
    fd = file->calls->open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Creates a new named temporary in `directory`; returns its descriptor and
// sets file->temporary, or returns -1.
int openNamed(OutputFile* file, const std::string& directory) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName(directory);
    const int fd = file->calls->open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file->temporary = std::move(name);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

// Gives the unnamed file of `fd` the name `to`; fails with EEXIST when the
// name is taken. The /proc route needs no privilege; AT_EMPTY_PATH serves
// where /proc is not mounted.
int linkUnnamed(const OutputFile* file, const std::string& to) {
  char proc[40] = "/proc/self/fd/";
  *std::to_chars(proc + 14, proc + sizeof proc - 1, file->fd).ptr = '\0';
  if (file->calls->linkat(AT_FDCWD, proc, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return file->calls->linkat(file->fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH);
}

int writeChunk(OutputFile* file) {
  const char* data = file->chunk.get();
  std::size_t size = file->used;
  file->used = 0;
  while (size > 0) {
    const ssize_t written = file->calls->write(file->fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      file->failed = true;
      return 0;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 1;
}

// True unless the final name is certainly free: a name that cannot be looked
// up is treated as taken, so its file gets the sync.
bool replacesAFile(const OutputFile* file) {
  struct stat info {};
  return file->calls->lstat(file->path.c_str(), &info) == 0 || errno != ENOENT;
}

int syncData(const OutputFile* file) {
  int result;
  do {
    result = file->calls->fdatasync(file->fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Closes the descriptor; 1 when the close reported no error.
int closeFile(OutputFile* file) {
  const int fd = file->fd;
  file->fd = -1;
  return file->calls->close(fd) == 0;
}

// Links the unnamed file in under a fresh temporary name, for the rename
// over the file it replaces.
int nameUnnamed(OutputFile* file) {
  const std::string directory = directoryOf(file->path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName(directory);
    if (linkUnnamed(file, name) == 0) {
      file->temporary = std::move(name);
      return 1;
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}

int fail(OutputFile* file) {
  outputFileDiscard(file);
  return 0;
}

}  // namespace

const OutputFileCalls SYSTEM_OUTPUT_FILE_CALLS = {
    systemOpen, ::write, ::fdatasync, ::close, ::linkat, ::rename, ::unlink, ::lstat,
};

OutputFile::~OutputFile() {
  outputFileDiscard(this);
}

int outputFileOpen(OutputFile* file, const char* path) {
  outputFileDiscard(file);
  if (!file->chunk) file->chunk.reset(new char[OUTPUT_CHUNK_SIZE]);
  file->path = path;
  const std::string directory = directoryOf(file->path);
  file->fd = openUnnamed(file, directory);
  if (file->fd < 0) file->fd = openNamed(file, directory);
  if (file->fd < 0) return fail(file);
  return 1;
}

int outputFileAppend(OutputFile* file, const char* data, std::size_t size) {
  if (file->fd < 0 || file->failed) return 0;
  while (size > 0) {
    const std::size_t room = OUTPUT_CHUNK_SIZE - file->used;
    const std::size_t take = size < room ? size : room;
    std::memcpy(file->chunk.get() + file->used, data, take);
    file->used += take;
    data += take;
    size -= take;
    if (file->used == OUTPUT_CHUNK_SIZE && !writeChunk(file)) return 0;
  }
  return 1;
}

int outputFileSink(void* context, const char* line, std::size_t length) {
  return outputFileAppend(static_cast<OutputFile*>(context), line, length);
}

int outputFileCommit(OutputFile* file) {
  if (file->fd < 0 || file->failed || !writeChunk(file)) return fail(file);
  const bool replacing = replacesAFile(file);
  if (replacing && !syncData(file)) return fail(file);
  if (file->temporary.empty()) {
    if (!replacing) {
      if (linkUnnamed(file, file->path) == 0) {
        if (closeFile(file)) {
          file->path.clear();
          return 1;
        }
        // The data may not all have reached the file: take the name back.
        file->calls->unlink(file->path.c_str());
        return fail(file);
      }
      // The name was taken since it was looked up: replace that file instead.
      if (errno != EEXIST || !syncData(file)) return fail(file);
    }
    if (!nameUnnamed(file)) return fail(file);
  }
  if (!closeFile(file)) return fail(file);
  if (file->calls->rename(file->temporary.c_str(), file->path.c_str()) != 0) return fail(file);
  file->temporary.clear();
  file->path.clear();
  return 1;
}

void outputFileDiscard(OutputFile* file) {
  if (file->fd >= 0) {
    file->calls->close(file->fd);
    file->fd = -1;
  }
  if (!file->temporary.empty()) {
    file->calls->unlink(file->temporary.c_str());
    file->temporary.clear();
  }
  file->path.clear();
  file->used = 0;
  file->failed = false;
}

}  // namespace pellmora

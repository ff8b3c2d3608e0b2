#include "host/capture_source.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pellmora/htr/htr_content_hash.h"

namespace pellmora {
namespace {

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// "/proc/self/fd/N" when it opens the very file of `fd`, else "": /proc is not mounted.
std::string procPathOf(int fd) {
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  struct stat viaProc {};
  struct stat direct {};
  if (::stat(path.c_str(), &viaProc) != 0 || ::fstat(fd, &direct) != 0) return "";
  if (viaProc.st_dev != direct.st_dev || viaProc.st_ino != direct.st_ino) return "";
  return path;
}

// An unnamed temporary file open for reading and writing, in `directory` when the file
// system there allows it, else in /tmp; else a named one in /tmp, unlinked at once when
// /proc can reopen it, kept named in `*named` until the end otherwise. `*where` is the
// directory it is in.
int openTemporary(const std::string& directory, std::string* named, std::string* where) {
  for (const std::string& dir : {directory, std::string("/tmp")}) {
    if (dir.empty()) continue;
    const int fd = openRetrying(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    *where = dir;
    if (fd >= 0) return fd;
  }
  *where = "/tmp";
  std::string pattern = "/tmp/.pellmora-capture-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (!procPathOf(fd).empty()) {
    (void)::unlink(name.data());
  } else {
    named->assign(name.data());
  }
  return fd;
}

// Copies what `from` gives into `to`, up to and with the first NUL, and no more than
// `limit` bytes; returns 0, EFBIG for a stream that goes on past the limit, or the errno
// of the failed call.
int copyBounded(int from, int to, long long limit) {
  std::vector<char> buffer(std::size_t{1} << 16);
  long long copied = 0;
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    // The reader stops at a NUL: the copy keeps it, so the check still says the text
    // ends there, and reads no more (/dev/zero never ends).
    const void* nul = std::memchr(buffer.data(), '\0', static_cast<std::size_t>(n));
    const ssize_t text = nul ? static_cast<const char*>(nul) - buffer.data() : n;
    if (text > limit - copied) return EFBIG;
    copied += text;
    if (nul) n = text + 1;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      done += w;
    }
    if (nul) return 0;
  }
}

// The bytes free to an unprivileged writer on the file system of `fd`; -1 when unknown.
long long freeBytesOf(int fd) {
  struct statvfs info {};
  if (::fstatvfs(fd, &info) != 0) return -1;
  const auto bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  return bytes > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                            : static_cast<long long>(bytes);
}

std::string sizeWords(long long bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

CaptureSource::~CaptureSource() {
  if (fd >= 0) ::close(fd);
  if (!namedCopy.empty()) (void)::unlink(namedCopy.c_str());
}

long long streamCopyLimit(long long maxCapture, long long freeBytes, const std::string& directory,
                          std::string* limitName) {
  *limitName = "--max-capture (" + sizeWords(maxCapture) + ")";
  if (freeBytes < 0 || freeBytes - CAPTURE_COPY_FREE_MARGIN >= maxCapture) return maxCapture;
  const long long room = std::max(0LL, freeBytes - CAPTURE_COPY_FREE_MARGIN);
  *limitName = "the free space on " + directory + " less " + sizeWords(CAPTURE_COPY_FREE_MARGIN) +
               " kept free (" + sizeWords(room) + ")";
  return room;
}

std::string openCaptureSource(const std::string& path, const std::string& copyDirectory,
                              long long maxCapture, CaptureSource* source, int hashThreads) {
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int why = errno;
    ::close(fd);
    return std::strerror(why);
  }
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    source->fd = fd;
    source->hashThreads = hashThreads;
    source->hashed = hashThreads > 0 && S_ISREG(info.st_mode) &&
                     htrHashOpenFile(fd, &source->contentHash, hashThreads);
  } else {
    std::string where;
    source->fd = openTemporary(copyDirectory, &source->namedCopy, &where);
    if (source->fd < 0) {
      const int why = errno;
      ::close(fd);
      return std::string("cannot make a temporary copy of it: ") + std::strerror(why);
    }
    std::string limitName;
    const long long limit = streamCopyLimit(maxCapture, freeBytesOf(source->fd), where, &limitName);
    const int why = copyBounded(fd, source->fd, limit);
    ::close(fd);
    if (why == EFBIG) {
      return "the stream goes on past " + limitName + "; nothing read beyond it";
    }
    if (why != 0) return std::strerror(why);
    source->copied = true;
    if (::fstat(source->fd, &info) != 0) return std::strerror(errno);
  }
  source->before = info;
  source->readPath = procPathOf(source->fd);
  // Without /proc the path is read again by name: the check after the run then also
  // confirms the name still leads to the same file.
  if (source->readPath.empty()) source->readPath = source->copied ? source->namedCopy : path;
  return "";
}

bool captureSourceUnchanged(const CaptureSource& source) {
  struct stat now {};
  if (::fstat(source.fd, &now) != 0) return false;
  if (now.st_size != source.before.st_size || !sameTime(now.st_mtim, source.before.st_mtim) ||
      !sameTime(now.st_ctim, source.before.st_ctim))
    return false;
  std::uint64_t hash = 0;
  if (source.hashed &&
      (!htrHashOpenFile(source.fd, &hash, source.hashThreads) || hash != source.contentHash))
    return false;
  if (source.readPath.rfind("/proc/self/fd/", 0) == 0) return true;
  struct stat byName {};
  return ::stat(source.readPath.c_str(), &byName) == 0 && byName.st_dev == now.st_dev &&
         byName.st_ino == now.st_ino;
}

}  // namespace pellmora

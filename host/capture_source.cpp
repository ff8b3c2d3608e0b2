#include "host/capture_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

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
// /proc can reopen it, kept named in `*named` until the end otherwise.
int openTemporary(const std::string& directory, std::string* named) {
  for (const std::string& dir : {directory, std::string("/tmp")}) {
    if (dir.empty()) continue;
    const int fd = openRetrying(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  }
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

// Copies everything `from` gives into `to`; returns 0 or the errno of the failed call.
int copyAll(int from, int to) {
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      done += w;
    }
  }
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

CaptureSource::~CaptureSource() {
  if (fd >= 0) ::close(fd);
  if (!namedCopy.empty()) (void)::unlink(namedCopy.c_str());
}

std::string openCaptureSource(const std::string& path, const std::string& copyDirectory,
                              CaptureSource* source) {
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
  } else {
    source->fd = openTemporary(copyDirectory, &source->namedCopy);
    if (source->fd < 0) {
      const int why = errno;
      ::close(fd);
      return std::string("cannot make a temporary copy of it: ") + std::strerror(why);
    }
    const int why = copyAll(fd, source->fd);
    ::close(fd);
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
  if (source.readPath.rfind("/proc/self/fd/", 0) == 0) return true;
  struct stat byName {};
  return ::stat(source.readPath.c_str(), &byName) == 0 && byName.st_dev == now.st_dev &&
         byName.st_ino == now.st_ino;
}

}  // namespace pellmora

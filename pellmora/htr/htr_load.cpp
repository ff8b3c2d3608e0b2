#include "pellmora/htr/htr_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace pellmora {
namespace {

constexpr std::size_t MIN_READ_CHUNK = std::size_t{64} * 1024;
constexpr std::size_t READ_PIECE = std::size_t{1} << 20;

// An open file descriptor, closed when the holder goes, also when the text
// being read into throws.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    (void)::close(fd_);  // read only: nothing to lose
  }
  int fd() const {
    return fd_;
  }

 private:
  int fd_;
};

}  // namespace

int htrLoadFile(WorkArea* area, const char* path, HtrLoadStatus* status) {
  HtrLoadStatus ignored;
  if (!status) status = &ignored;
  *status = HtrLoadStatus{};
  // The text is read aside (in the area's own buffer) and handed back whole,
  // so a throw part-way leaves the area with no text.
  CaptureText text;
  text.swap(area->text);
  text.clear();
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    status->error = errno;
    return 0;
  }
  const OpenFile file(fd);
  struct stat info {};
  std::size_t capacity = MIN_READ_CHUNK;
  if (::fstat(file.fd(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // One byte more than the size, so the end of the file is seen at once.
    capacity = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::size_t used = 0;
  text.resize(capacity);
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    // A megabyte at a time, so each piece is still in the cache when it is
    // searched for a NUL.
    const std::size_t room = text.size() - used;
    const ssize_t got =
        ::read(file.fd(), text.data() + used, room < READ_PIECE ? room : READ_PIECE);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) status->error = errno;
    if (got <= 0) break;  // end of file, or a read error ends the text there
    // A NUL ends the text: stop reading there (an endless device may follow).
    const void* nul = std::memchr(text.data() + used, '\0', static_cast<std::size_t>(got));
    if (nul) {
      used = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
      status->cutAtNul = true;
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  text.resize(used);
  area->text.swap(text);
  return 1;
}

}  // namespace pellmora

#include "host/process_pool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "host/host_options.h"
#include "host/report_json.h"
#include "tools/cli/command_shell.h"

namespace pellmora {
namespace {

struct ChildRun {
  std::size_t index;
  pid_t pid;
  int fd;
  std::string bytes;
};

// Writes all of `bytes` to `fd`; false when a write fails.
bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The child's side: runs the capture and sends its outcome, then ends without running
// the parent's exit handlers or flushing its copies of the parent's streams.
[[noreturn]] void runChild(int fd, const CaptureInput& input,
                           const std::function<CaptureOutcome(const CaptureInput&)>& process) {
  int status = 0;
  try {
    const std::vector<std::uint8_t> bytes = Json::to_cbor(outcomeJson(process(input)));
    status = writeAll(fd, bytes) ? 0 : 1;
  } catch (const std::exception& e) {
    complain(HOST_COMMAND, input.path + ": " + e.what());
    status = 1;
  }
  ::close(fd);
  ::_exit(status);
}

// A capture whose process gave no outcome, and why.
CaptureOutcome lostOutcome(const CaptureInput& input, bool converting, std::string error) {
  CaptureOutcome lost;
  lost.path = input.path;
  lost.converting = converting;
  lost.error = std::move(error);
  return lost;
}

// The outcome a child sent, or an error outcome when it sent none.
CaptureOutcome finishChild(ChildRun* child, const CaptureInput& input, bool converting) {
  ::close(child->fd);
  int status = 0;
  while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    try {
      return outcomeFromJson(Json::from_cbor(child->bytes));
    } catch (const std::exception&) {
      // reported below as lost
    }
  }
  return lostOutcome(input, converting,
                     WIFSIGNALED(status)
                         ? "its process ended by signal " + std::to_string(WTERMSIG(status)) +
                               " (" + strsignal(WTERMSIG(status)) + ")"
                         : "its process ended without a report");
}

// Ends a child that is no longer waited for, and reaps it.
void stopChild(ChildRun* child) {
  ::close(child->fd);
  (void)::kill(child->pid, SIGKILL);
  while (::waitpid(child->pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// A capture whose process could not start; `error` is the errno of the
// failed call (taken before any close can change it).
CaptureOutcome notStarted(const CaptureInput& input, bool converting, int error) {
  return lostOutcome(input, converting,
                     std::string("cannot start its process: ") + std::strerror(error));
}

// The parent's side of one runInChildProcesses call.
struct ChildPool {
  const std::vector<CaptureInput>& inputs;
  bool converting;
  std::vector<std::optional<CaptureOutcome>> done;  // by input
  std::vector<ChildRun> running;
  std::size_t next = 0;  // the first input not started
};

// Starts the child for input `index`, or records why it could not start.
void startChild(ChildPool* pool, std::size_t index,
                const std::function<CaptureOutcome(const CaptureInput&)>& process) {
  const CaptureInput& input = pool->inputs[index];
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    pool->done[index] = notStarted(input, pool->converting, errno);
    return;
  }
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  const pid_t pid = ::fork();
  const int forkError = errno;
  if (pid == 0) {
    ::close(fds[0]);
    for (const ChildRun& other : pool->running) ::close(other.fd);
    runChild(fds[1], input, process);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    pool->done[index] = notStarted(input, pool->converting, forkError);
    return;
  }
  pool->running.push_back({index, pid, fds[0], ""});
}

// Stops every running child and fails each capture not done with `why`.
void stopEverything(ChildPool* pool, const std::string& why) {
  complain(HOST_COMMAND, why + "; stopping the capture processes");
  for (ChildRun& child : pool->running) {
    stopChild(&child);
    pool->done[child.index] =
        lostOutcome(pool->inputs[child.index], pool->converting, "its process was stopped: " + why);
  }
  pool->running.clear();
  for (; pool->next < pool->inputs.size(); ++pool->next) {
    pool->done[pool->next] =
        lostOutcome(pool->inputs[pool->next], pool->converting, "not started: " + why);
  }
}

// Reads what the children `polls` found ready have sent; a child whose pipe has ended
// is finished and its outcome recorded.
void readFromChildren(ChildPool* pool, const std::vector<pollfd>& polls) {
  for (std::size_t i = pool->running.size(); i-- > 0;) {
    if (polls[i].revents == 0) continue;
    ChildRun& child = pool->running[i];
    char buffer[65536];
    const ssize_t n = ::read(child.fd, buffer, sizeof buffer);
    if (n > 0) {
      child.bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    pool->done[child.index] = finishChild(&child, pool->inputs[child.index], pool->converting);
    pool->running.erase(pool->running.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Waits until a running child has sent something or ended, and reads it.
void waitForChildren(ChildPool* pool, int (*pollCall)(pollfd*, nfds_t, int)) {
  std::vector<pollfd> polls;
  polls.reserve(pool->running.size());
  for (const ChildRun& child : pool->running) polls.push_back({child.fd, POLLIN, 0});
  if (pollCall(polls.data(), polls.size(), -1) < 0) {
    if (errno == EINTR) return;
    // Retrying a lasting failure would never end: stop the children, and fail
    // every capture not done.
    stopEverything(pool, std::string("poll failed: ") + std::strerror(errno));
    return;
  }
  readFromChildren(pool, polls);
}

}  // namespace

void runInChildProcesses(const std::vector<CaptureInput>& inputs, int jobs, bool converting,
                         const std::function<CaptureOutcome(const CaptureInput&)>& process,
                         const std::function<void(const CaptureOutcome&)>& deliver,
                         int (*pollCall)(pollfd*, nfds_t, int)) {
  ChildPool pool{
      inputs, converting, std::vector<std::optional<CaptureOutcome>>(inputs.size()), {}, 0};
  std::size_t delivered = 0;
  while (delivered < inputs.size()) {
    while (pool.running.size() < static_cast<std::size_t>(jobs) && pool.next < inputs.size())
      startChild(&pool, pool.next++, process);
    if (!pool.running.empty()) waitForChildren(&pool, pollCall);
    while (delivered < inputs.size() && pool.done[delivered].has_value()) {
      deliver(*pool.done[delivered]);
      ++delivered;
    }
  }
}

}  // namespace pellmora

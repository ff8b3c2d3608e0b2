// pellmora-measure: runs a command and reports its wall time and peak memory.
//
//   pellmora-measure [-o FILE] -- COMMAND [ARGS...]
//
// Writes one line "SECONDS MAXRSS_KIB STATUS" to FILE (default: standard
// error) once the command has ended; STATUS is its exit code, or 128 plus the
// signal that ended it. The command keeps this program's standard streams.
// Exits with the command's status, or 127 when it cannot be started.

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

double secondsSince(const timespec* start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start->tv_sec) +
         static_cast<double>(now.tv_nsec - start->tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const char* outPath = nullptr;
  int a = 1;
  if (a + 1 < argc && std::string_view(argv[a]) == "-o") {
    outPath = argv[a + 1];
    a += 2;
  }
  if (a >= argc || std::string_view(argv[a]) != "--" || a + 1 >= argc) {
    std::fputs("usage: pellmora-measure [-o FILE] -- COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  char** command = argv + a + 1;

  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "pellmora-measure: fork: %s\n", std::strerror(errno));
    return 127;
  }
  if (child == 0) {
    execvp(command[0], command);
    std::fprintf(stderr, "pellmora-measure: cannot run %s: %s\n", command[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t done;
  do {
    done = wait4(child, &status, 0, &usage);
  } while (done < 0 && errno == EINTR);
  double seconds = secondsSince(&start);
  if (done < 0) {
    std::fprintf(stderr, "pellmora-measure: wait: %s\n", std::strerror(errno));
    return 127;
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  char line[96];
  char* p = line;
  char* end = line + sizeof line - 1;
  p = std::to_chars(p, end, seconds, std::chars_format::fixed, 6).ptr;
  *p++ = ' ';
  p = std::to_chars(p, end, static_cast<long>(usage.ru_maxrss)).ptr;
  *p++ = ' ';
  p = std::to_chars(p, end, code).ptr;
  *p++ = '\n';
  std::FILE* out = outPath ? std::fopen(outPath, "w") : stderr;
  if (!out ||
      std::fwrite(line, 1, static_cast<std::size_t>(p - line), out) !=
          static_cast<std::size_t>(p - line) ||
      (outPath && std::fclose(out) != 0)) {
    std::fprintf(stderr, "pellmora-measure: cannot write the result\n");
    return 127;
  }
  return code;
}

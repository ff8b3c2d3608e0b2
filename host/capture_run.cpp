#include "host/capture_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "host/host_services.h"
#include "pellmora/text/char_class.h"
#include "pellmora/text/shortest_format.h"

namespace pellmora {
namespace {

bool endsWith(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The shortest text that reads back as `value`, the same in every locale.
std::string realText(double value) {
  char buffer[text::SHORTEST_TEXT_SIZE];
  char* end = text::formatShortest(buffer, buffer + sizeof buffer, value);
  return end != nullptr ? std::string(buffer, end) : std::string();
}

std::string joined(const std::vector<std::string>& items, const std::string& prefix) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ", ";
    text += prefix;
    text += item;
  }
  return text;
}

int countLevel(const CaptureReport& report, FindingLevel level) {
  return static_cast<int>(std::count_if(report.findings.begin(), report.findings.end(),
                                        [&](const CaptureFinding& f) { return f.level == level; }));
}

std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The motion files the check expects, each name once, in the order written.
std::vector<std::string> expectedFiles(const CaptureReport& report) {
  std::vector<std::string> names;
  for (const CaptureSegmentReport& segment : report.segments) {
    if (std::find(names.begin(), names.end(), segment.fileName) == names.end())
      names.push_back(segment.fileName);
  }
  return names;
}

// The capture's file name without directory and last extension: its --per-capture folder.
std::string captureStem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Creates `path` unless it is a directory already; returns "" or the reason it cannot be.
std::string makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return "";
  const int why = errno;
  struct stat info {};
  if (why == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "";
  return std::strerror(why == EEXIST ? ENOTDIR : why);
}

// Holds an exclusive lock on a directory while it lives, so that a --no-clobber look at
// its files stays true until the run that follows it has ended, in every process.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

// The findings, one a line: "  warning CODE: message", the line added where the message
// does not say it. With `briefNotes` the notes come as one line of codes.
void appendFindings(const CaptureReport& report, bool warningsOnly, bool briefNotes,
                    std::string* text) {
  std::vector<std::string> noteCodes;
  for (const CaptureFinding& f : report.findings) {
    const bool warning = f.level == FindingLevel::WARNING;
    if (warningsOnly && !warning) continue;
    if (!warning && briefNotes) {
      noteCodes.push_back(f.code);
      continue;
    }
    *text += std::string(warning ? "  warning " : "  note ") + f.code;
    const std::string where = "line " + std::to_string(f.line);
    if (f.line > 0 && f.message.find(where) == std::string::npos) *text += ", " + where;
    *text += ": " + f.message + "\n";
  }
  if (!noteCodes.empty()) {
    *text += "  " + std::string(noteCodes.size() == 1 ? "note: " : "notes: ") +
             joined(noteCodes, "") + " (--check says more)\n";
  }
}

std::string headerText(const CaptureReport& r) {
  const auto entry = [](const char* name, bool present, const std::string& value) {
    return std::string(name) + " " + (present ? value : "absent");
  };
  // A value the converter does not know: say what it uses instead.
  const auto used = [](const std::string& written, const std::string& effective) {
    return written.empty() || text::equalsIgnoringCase(written, effective)
               ? std::string()
               : " (uses " + effective + ")";
  };
  return "  " + entry("NumFrames", r.hasNumFrames, std::to_string(r.numFrames)) + ", " +
         entry("DataFrameRate", r.hasDataFrameRate, realText(r.dataFrameRate)) + ", " +
         entry("EulerRotationOrder", !r.eulerRotationOrder.empty(), r.eulerRotationOrder) +
         used(r.eulerRotationOrder, r.effectiveEulerRotationOrder) + ", " +
         entry("RotationUnits", !r.rotationUnits.empty(), r.rotationUnits) +
         used(r.rotationUnits, r.effectiveRotationUnits) + ", " +
         entry("CalibrationUnits", !r.calibrationUnits.empty(), r.calibrationUnits) + ", " +
         entry("ScaleFactor", r.hasScaleFactor, realText(r.scaleFactor)) + "\n";
}

Json optionalText(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

std::string textOr(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::vector<std::string> withoutPrefix(const Json& paths, const std::string& prefix) {
  std::vector<std::string> names;
  for (const Json& path : paths) {
    std::string name = path.get<std::string>();
    if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
    names.push_back(std::move(name));
  }
  return names;
}

Json withPrefix(const std::vector<std::string>& names, const std::string& prefix) {
  Json paths = Json::array();
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

}  // namespace

std::vector<CaptureInput> expandCaptureArguments(const std::vector<std::string>& arguments) {
  std::vector<CaptureInput> inputs;
  for (const std::string& argument : arguments) {
    struct stat info {};
    if (::stat(argument.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      inputs.push_back({argument, ""});
      continue;
    }
    DIR* dir = ::opendir(argument.c_str());
    if (dir == nullptr) {
      inputs.push_back(
          {argument, std::string("cannot list the directory: ") + std::strerror(errno)});
      continue;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && (endsWith(name, ".htr") || endsWith(name, ".HTR")))
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    if (names.empty()) {
      inputs.push_back({argument, "a directory without any *.htr or *.HTR capture in it"});
    }
    const std::string prefix = endsWith(argument, "/") ? argument : argument + "/";
    for (const std::string& name : names) inputs.push_back({prefix + name, ""});
  }
  return inputs;
}

CaptureOutcome checkAndConvert(const CaptureInput& input, const CaptureRunSettings& settings,
                               const ServerEntry* server) {
  CaptureOutcome o;
  o.path = input.path;
  o.converting = !settings.check;
  if (!input.error.empty()) {
    o.error = input.error;
    return o;
  }
  // The host never cuts a path: one the file requester cannot hand over is not run.
  if (o.converting && !hostSetCapture(input.path.c_str())) {
    o.error = "not converted: path of " + std::to_string(input.path.size()) +
              " characters does not fit the file requester's buffer (at most " +
              std::to_string(FILE_NAME_BUFFER_SIZE - 1) + ")";
    return o;
  }
  std::string why;
  if (checkCaptureFile(input.path.c_str(), &o.report, &why) == 0) {
    o.error = "cannot read the capture: " + why;
    return o;
  }
  o.read = true;
  if (settings.check) return o;

  std::string directory = settings.outDir;
  if (settings.perCapture) {
    const std::string stem = captureStem(input.path);
    // "..htr" and "...htr" would put the files into the output directory or
    // beside it instead of into a folder of their own.
    if (stem == "." || stem == "..") {
      o.refused = "--per-capture: the capture's file name gives no folder name";
      return o;
    }
    directory = (endsWith(directory, "/") ? directory : directory + "/") + stem;
  }
  o.directory = endsWith(directory, "/") ? directory : directory + "/";
  const int warnings = countLevel(o.report, FindingLevel::WARNING);
  if (settings.strict && warnings > 0) {
    o.refused = "--strict: the capture has " + plural(warnings, "warning", "warnings") +
                "; nothing written for it";
    return o;
  }
  if (settings.perCapture) {
    why = makeDirectory(directory);
    if (!why.empty()) {
      o.refused = "cannot create the output directory " + directory + ": " + why;
      return o;
    }
  }
  if (!hostSetDirectory(directory.c_str())) {
    o.refused = "the output directory's path of " + std::to_string(directory.size()) +
                " characters does not fit the directory answer (at most " +
                std::to_string(FILE_NAME_BUFFER_SIZE - 2) + ")";
    return o;
  }
  const std::vector<std::string> expected = expectedFiles(o.report);
  std::optional<DirectoryLock> lock;
  if (settings.noClobber) {
    lock.emplace(directory);
    std::vector<std::string> existing;
    for (const std::string& name : expected) {
      struct stat info {};
      if (::lstat((o.directory + name).c_str(), &info) == 0) existing.push_back(name);
    }
    if (!existing.empty()) {
      const std::size_t shown = existing.size() > 3 ? 2 : existing.size();
      std::string names = joined(
          {existing.begin(), existing.begin() + static_cast<std::ptrdiff_t>(shown)}, o.directory);
      if (shown < existing.size())
        names += " and " + std::to_string(existing.size() - shown) + " more";
      o.refused = "--no-clobber: it would replace " + names;
      return o;
    }
  }

  const auto before = hostMotionFileStates(directory.c_str(), expected);
  o.result = server->activate(ACTIVATION_VERSION, hostLookup, nullptr, server->extraInfo);
  o.ran = true;
  const auto after = hostMotionFileStates(directory.c_str(), expected);
  hostChangedMotionFiles(before, after, &o.created, &o.replaced);
  for (const std::string& name : expected) {
    const auto isIn = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), name) != list.end();
    };
    if (!isIn(o.created) && !isIn(o.replaced)) o.notWritten.push_back(name);
  }
  return o;
}

bool outcomeFailed(const CaptureOutcome& o) {
  if (!o.read) return true;
  if (!o.converting) return hasWarnings(o.report);
  if (!o.refused.empty() || !o.ran || o.result != ACTIVATION_OK) return true;
  return o.created.empty() && o.replaced.empty();
}

std::string outcomeText(const CaptureOutcome& o, bool quiet) {
  if (quiet) {
    if (!o.read || !hasWarnings(o.report)) return "";
    std::string text = o.path + "\n";
    appendFindings(o.report, true, false, &text);
    return text;
  }
  std::string text = o.path + "\n";
  if (!o.read) return text + "  " + o.error + "\n";
  const CaptureReport& r = o.report;
  if (!o.converting) {
    text += headerText(r);
    text += "  frames from " + std::to_string(r.frameBase) + ", " +
            plural(static_cast<long long>(r.segments.size()), "segment", "segments") +
            (r.segments.empty() ? "\n" : ":\n");
    for (const CaptureSegmentReport& s : r.segments) {
      text += "    " + s.name + " -> " + s.fileName + ": " + plural(s.rows, "row", "rows");
      if (s.rows > 0) {
        text += ", frames " + std::to_string(s.firstFrame) + " to " + std::to_string(s.lastFrame);
      }
      text += "\n";
    }
    appendFindings(r, false, false, &text);
    text += "  " + plural(countLevel(r, FindingLevel::WARNING), "warning", "warnings") + ", " +
            plural(countLevel(r, FindingLevel::NOTE), "note", "notes") + "\n";
    return text;
  }
  if (!o.refused.empty()) {
    text += "  not converted: " + o.refused + "\n";
  } else if (o.ran) {
    text += "  result " + std::to_string(o.result) + ": " + hostResultMeaning(o.result) + "\n";
    for (const auto& name : o.created) text += "  created  " + o.directory + name + "\n";
    for (const auto& name : o.replaced) text += "  replaced " + o.directory + name + "\n";
    for (const auto& name : o.notWritten) text += "  not written: " + o.directory + name + "\n";
    if (o.created.empty() && o.replaced.empty()) text += "  no motion file created or replaced\n";
    text += "  " + std::to_string(o.created.size()) + " created, " +
            std::to_string(o.replaced.size()) + " replaced\n";
  }
  appendFindings(r, false, true, &text);
  return text;
}

std::string outcomeErrors(const CaptureOutcome& o) {
  const std::string lead = "pellmora-host: " + o.path + ": ";
  if (!o.read) return lead + o.error + "\n";
  if (!o.converting) return "";
  if (!o.refused.empty()) return lead + "not converted: " + o.refused + "\n";
  if (!o.ran) return "";
  std::string text;
  if (o.result != ACTIVATION_OK) {
    text +=
        lead + "result " + std::to_string(o.result) + " (" + hostResultMeaning(o.result) + ")\n";
  }
  if (!o.notWritten.empty()) {
    text += lead + "not written: " + joined(o.notWritten, o.directory) + "\n";
  }
  if (o.created.empty() && o.replaced.empty()) {
    std::vector<std::string> codes;
    for (const CaptureFinding& f : o.report.findings) {
      if (f.level == FindingLevel::WARNING) codes.push_back(f.code);
    }
    text += lead + "no motion file written" +
            (codes.empty() ? std::string() : " (" + joined(codes, "") + ")") + "\n";
  }
  return text;
}

Json outcomeJson(const CaptureOutcome& o) {
  Json j;
  j["path"] = o.path;
  j["read"] = o.read;
  if (!o.read) j["error"] = o.error;
  if (o.read) {
    const CaptureReport& r = o.report;
    Json header;
    header["NumFrames"] = r.hasNumFrames ? Json(r.numFrames) : Json(nullptr);
    header["DataFrameRate"] = r.hasDataFrameRate ? Json(r.dataFrameRate) : Json(nullptr);
    header["EulerRotationOrder"] = optionalText(r.eulerRotationOrder);
    header["RotationUnits"] = optionalText(r.rotationUnits);
    header["CalibrationUnits"] = optionalText(r.calibrationUnits);
    header["ScaleFactor"] = r.hasScaleFactor ? Json(r.scaleFactor) : Json(nullptr);
    j["header"] = header;
    j["conversionUses"] = {{"EulerRotationOrder", r.effectiveEulerRotationOrder},
                           {"RotationUnits", r.effectiveRotationUnits}};
    j["frameBase"] = r.frameBase;
    j["segments"] = Json::array();
    for (const CaptureSegmentReport& s : r.segments) {
      j["segments"].push_back({{"name", s.name},
                               {"file", s.fileName},
                               {"rows", s.rows},
                               {"firstFrame", s.firstFrame},
                               {"lastFrame", s.lastFrame}});
    }
    j["findings"] = Json::array();
    for (const CaptureFinding& f : r.findings) {
      j["findings"].push_back({{"code", f.code},
                               {"level", f.level == FindingLevel::WARNING ? "warning" : "note"},
                               {"message", f.message},
                               {"line", f.line},
                               {"count", f.count}});
    }
    j["warnings"] = countLevel(r, FindingLevel::WARNING);
    j["notes"] = countLevel(r, FindingLevel::NOTE);
  }
  if (o.read && o.converting) {
    Json c;
    c["directory"] = o.directory;
    c["refused"] = optionalText(o.refused);
    c["ran"] = o.ran;
    c["result"] = o.ran ? Json(o.result) : Json(nullptr);
    c["meaning"] = o.ran ? Json(hostResultMeaning(o.result)) : Json(nullptr);
    c["created"] = withPrefix(o.created, o.directory);
    c["replaced"] = withPrefix(o.replaced, o.directory);
    c["notWritten"] = withPrefix(o.notWritten, o.directory);
    j["conversion"] = c;
  }
  j["converting"] = o.converting;
  j["failed"] = outcomeFailed(o);
  return j;
}

CaptureOutcome outcomeFromJson(const Json& j) {
  CaptureOutcome o;
  o.path = j.at("path").get<std::string>();
  o.converting = j.at("converting").get<bool>();
  o.read = j.at("read").get<bool>();
  if (!o.read) {
    o.error = j.at("error").get<std::string>();
    return o;
  }
  CaptureReport& r = o.report;
  const Json& h = j.at("header");
  r.hasNumFrames = h.at("NumFrames").is_number();
  if (r.hasNumFrames) r.numFrames = h.at("NumFrames").get<int>();
  r.hasDataFrameRate = h.at("DataFrameRate").is_number();
  if (r.hasDataFrameRate) r.dataFrameRate = h.at("DataFrameRate").get<double>();
  r.eulerRotationOrder = textOr(h.at("EulerRotationOrder"));
  r.rotationUnits = textOr(h.at("RotationUnits"));
  const Json& uses = j.at("conversionUses");
  r.effectiveEulerRotationOrder = uses.at("EulerRotationOrder").get<std::string>();
  r.effectiveRotationUnits = uses.at("RotationUnits").get<std::string>();
  r.calibrationUnits = textOr(h.at("CalibrationUnits"));
  r.hasScaleFactor = h.at("ScaleFactor").is_number();
  if (r.hasScaleFactor) r.scaleFactor = h.at("ScaleFactor").get<double>();
  r.frameBase = j.at("frameBase").get<int>();
  for (const Json& s : j.at("segments")) {
    r.segments.push_back({s.at("name").get<std::string>(), s.at("file").get<std::string>(),
                          s.at("rows").get<long long>(), s.at("firstFrame").get<int>(),
                          s.at("lastFrame").get<int>()});
  }
  for (const Json& f : j.at("findings")) {
    r.findings.push_back(
        {f.at("code").get<std::string>(),
         f.at("level").get<std::string>() == "warning" ? FindingLevel::WARNING : FindingLevel::NOTE,
         f.at("message").get<std::string>(), f.at("line").get<int>(),
         f.at("count").get<long long>()});
  }
  if (const auto c = j.find("conversion"); c != j.end()) {
    o.directory = c->at("directory").get<std::string>();
    o.refused = textOr(c->at("refused"));
    o.ran = c->at("ran").get<bool>();
    if (o.ran) o.result = c->at("result").get<int>();
    o.created = withoutPrefix(c->at("created"), o.directory);
    o.replaced = withoutPrefix(c->at("replaced"), o.directory);
    o.notWritten = withoutPrefix(c->at("notWritten"), o.directory);
  }
  return o;
}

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
    (void)std::fprintf(stderr, "pellmora-host: %s: %s\n", input.path.c_str(), e.what());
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

}  // namespace

void runInChildProcesses(const std::vector<CaptureInput>& inputs, int jobs, bool converting,
                         const std::function<CaptureOutcome(const CaptureInput&)>& process,
                         const std::function<void(const CaptureOutcome&)>& deliver,
                         int (*pollCall)(pollfd*, nfds_t, int)) {
  std::vector<std::optional<CaptureOutcome>> done(inputs.size());
  std::vector<ChildRun> running;
  std::size_t next = 0;
  std::size_t delivered = 0;
  while (delivered < inputs.size()) {
    while (running.size() < static_cast<std::size_t>(jobs) && next < inputs.size()) {
      const std::size_t index = next++;
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        done[index] = notStarted(inputs[index], converting, errno);
        continue;
      }
      (void)std::fflush(stdout);
      (void)std::fflush(stderr);
      const pid_t pid = ::fork();
      const int forkError = errno;
      if (pid == 0) {
        ::close(fds[0]);
        for (const ChildRun& other : running) ::close(other.fd);
        runChild(fds[1], inputs[index], process);
      }
      ::close(fds[1]);
      if (pid < 0) {
        ::close(fds[0]);
        done[index] = notStarted(inputs[index], converting, forkError);
        continue;
      }
      running.push_back({index, pid, fds[0], ""});
    }
    if (!running.empty()) {
      std::vector<pollfd> polls;
      polls.reserve(running.size());
      for (const ChildRun& child : running) polls.push_back({child.fd, POLLIN, 0});
      if (pollCall(polls.data(), polls.size(), -1) < 0) {
        if (errno == EINTR) continue;
        // Retrying a lasting failure would never end: stop the children, and fail
        // every capture not done.
        const std::string why = std::string("poll failed: ") + std::strerror(errno);
        (void)std::fprintf(stderr, "pellmora-host: %s; stopping the capture processes\n",
                           why.c_str());
        for (ChildRun& child : running) {
          stopChild(&child);
          done[child.index] =
              lostOutcome(inputs[child.index], converting, "its process was stopped: " + why);
        }
        running.clear();
        for (; next < inputs.size(); ++next)
          done[next] = lostOutcome(inputs[next], converting, "not started: " + why);
        continue;
      }
      for (std::size_t i = running.size(); i-- > 0;) {
        if (polls[i].revents == 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(running[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          running[i].bytes.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        const std::size_t index = running[i].index;
        done[index] = finishChild(&running[i], inputs[index], converting);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    while (delivered < inputs.size() && done[delivered].has_value()) {
      deliver(*done[delivered]);
      ++delivered;
    }
  }
}

}  // namespace pellmora

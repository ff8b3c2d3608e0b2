#include "host/capture_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "cli/command_line.h"
#include "host/capture_source.h"
#include "host/host_options.h"
#include "host/host_services.h"
#include "pellmora/convert/motion_file_outcome.h"
#include "pellmora/file/output_file.h"
#include "pellmora/htr/htr_load.h"
#include "pellmora/motion/motion_file_plan.h"
#include "pellmora/parallel/parallel.h"
#include "pellmora/run/file_check.h"

namespace pellmora {
namespace {

std::string withSlash(const std::string& directory) {
  return !directory.empty() && directory.back() == '/' ? directory : directory + "/";
}

// The motion files the check expects in `directory`, as the converter plans them: each
// name once, in the order of the first segment (and take) that writes it.
MotionFilePlan expectedFiles(const CaptureReport& report, const std::string& directory, int take) {
  MotionFilePlan plan;
  captureReportFilePlan(report, directory.c_str(), take, &plan);
  return plan;
}

// Hands the options to the module as it reads them: through its environment.
bool setModuleOptions(const CaptureRunSettings& settings) {
  return ::setenv("PELLMORA_TAKE", std::to_string(settings.conversion.take).c_str(), 1) == 0 &&
         ::setenv("PELLMORA_FILL_GAPS", settings.conversion.fillGaps ? "1" : "0", 1) == 0;
}

bool hasFinding(const CaptureReport& report, const char* code) {
  return std::any_of(report.findings.begin(), report.findings.end(),
                     [code](const CaptureFinding& f) { return f.code == code; });
}

// Sorts the outcomes of the planned files into the capture's lists: created and replaced
// by name, not written in the plan's order.
void recordOutcomes(const MotionFilePlan& plan, const std::vector<MotionFileOutcome>& outcomes,
                    CaptureOutcome* o) {
  for (std::size_t f = 0; f < outcomes.size() && f < plan.files.size(); ++f) {
    const std::string& name = plan.files[f].name;
    switch (outcomes[f].result) {
      case MotionFileResult::CREATED: o->created.push_back(name); break;
      case MotionFileResult::REPLACED: o->replaced.push_back(name); break;
      case MotionFileResult::FAILED: o->notWritten.push_back(name); break;
    }
  }
  std::sort(o->created.begin(), o->created.end());
  std::sort(o->replaced.begin(), o->replaced.end());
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

// Opens the capture once into `source` and, for a conversion, hands its path to the file
// requester; false with o->error set when it cannot be.
bool openCapture(const CaptureInput& input, const CaptureRunSettings& settings,
                 CaptureSource* source, CaptureOutcome* o) {
  o->path = input.path;
  o->converting = !settings.check;
  if (!input.error.empty()) {
    o->error = input.error;
    return false;
  }
  // Only a conversion asks afterwards whether the capture changed: the check hashes nothing.
  const std::string why = openCaptureSource(
      input.path, settings.check ? std::string() : settings.outDir, settings.maxCapture, source,
      settings.check ? 0 : captureReadingThreads(settings.reading));
  if (!why.empty()) {
    o->error = "cannot read the capture: " + why;
    return false;
  }
  // The host never cuts a path: one the file requester cannot hand over is not run.
  if (o->converting && !hostSetCapture(source->readPath.c_str())) {
    o->error = "not converted: path of " + std::to_string(source->readPath.size()) +
               " characters does not fit the file requester's buffer (at most " +
               std::to_string(FILE_NAME_BUFFER_SIZE - 1) + ")";
    return false;
  }
  return true;
}

// Takes the report and the account from a conversion run: "" and the outcome read, or why
// the capture was not read.
void takeRunReport(const RunStatus& status, CaptureReport report,
                   std::vector<ConversionAccountEntry> account, const std::string& accountWhy,
                   const CaptureRunSettings& settings, CaptureOutcome* o) {
  if (status.code == RunCode::CANNOT_READ || status.code == RunCode::ROWS_UNREADABLE) {
    o->error = "cannot read the capture: " + status.message;
    return;
  }
  o->read = true;
  o->report = std::move(report);
  o->account = std::move(account);
  if (accountWhy.empty())
    answerNotesByOptions(&settings.conversion, o->account, hostFlagOf, &o->report);
  else
    noteRefusedOptions(&settings.conversion, hostFlagOf, &o->report);
  // --check answers the options as the conversion would: one it would refuse is refused.
  if (settings.check) {
    const int take = settings.conversion.take;
    if (!accountWhy.empty()) {
      o->refused = accountWhy;
    } else if (take > o->report.takes) {
      o->refused = "no take " + std::to_string(take) + ": the capture holds " +
                   plural(o->report.takes, "take", "takes");
    }
  }
}

// The check's part: the report and the account of the open capture, from the conversion
// run with writing off, reading the text the module reads (a capture that is no plain
// file is read once, into a copy).
void checkOpenedCapture(const CaptureSource& source, const CaptureRunSettings& settings,
                        CaptureOutcome* o) {
  ConversionRequest request;
  request.path = source.readPath;
  request.options = settings.conversion;
  request.reading = settings.reading;
  request.write = false;
  request.report = request.account = true;
  request.spell = commandAdviceOf;
  ConversionResult result = runConversion(request);
  takeRunReport(result.status, std::move(result.report), std::move(result.account),
                result.accountError, settings, o);
}

// Sets *directory to where the capture's files go; returns "" or why there is no such place.
std::string outputDirectoryFor(const std::string& path, const CaptureRunSettings& settings,
                               std::string* directory) {
  *directory = settings.outDir;
  if (!settings.perCapture) return "";
  const std::string stem = captureStem(path);
  // "..htr" and "...htr" would put the files into the output directory or
  // beside it instead of into a folder of their own.
  if (stem == "." || stem == "..")
    return "--per-capture: the capture's file name gives no folder name";
  *directory = withSlash(*directory) + stem;
  return "";
}

// Makes `directory` ready for the run (created with --per-capture, the directory
// service's answer); returns "" or why it is not. A folder is made only for a run that
// will start: the answer is checked first.
std::string prepareDirectory(const std::string& directory, const CaptureRunSettings& settings) {
  if (withSlash(directory).size() >= static_cast<std::size_t>(FILE_NAME_BUFFER_SIZE)) {
    return "the output directory's path of " + std::to_string(directory.size()) +
           " characters does not fit the directory answer (at most " +
           std::to_string(FILE_NAME_BUFFER_SIZE - 2) + ")";
  }
  if (settings.perCapture) {
    const std::string why = makeDirectory(directory);
    if (!why.empty()) return "cannot create the output directory " + directory + ": " + why;
  }
  (void)hostSetDirectory(directory.c_str());
  return "";
}

// The --no-clobber refusal naming the planned files that exist in `directory` (with
// its '/'), or "" when none does.
std::string clobberRefusal(const std::string& directory, const MotionFilePlan& plan) {
  std::vector<std::string> existing;
  for (const MotionPlannedFile& file : plan.files) {
    struct stat info {};
    if (::lstat(file.path.c_str(), &info) == 0) existing.push_back(file.name);
  }
  if (existing.empty()) return "";
  const std::size_t shown = existing.size() > 3 ? 2 : existing.size();
  std::string names = joinedNames(
      {existing.begin(), existing.begin() + static_cast<std::ptrdiff_t>(shown)}, directory);
  if (shown < existing.size()) names += " and " + std::to_string(existing.size() - shown) + " more";
  return "--no-clobber: it would replace " + names;
}

// The refusal naming a planned file whose path holds something a motion file may not
// replace (a link, directory, device, FIFO or socket), or "" when there is none.
std::string targetRefusal(const MotionFilePlan& plan) {
  for (const MotionPlannedFile& file : plan.files) {
    if (const char* kind = outputFileRefusedKind(file.path.c_str())) {
      return file.path + " is " + kind +
             ": a motion file replaces only a regular file; nothing written for it";
    }
  }
  return "";
}

// The refusals that come before anything is written into `directory`: --max-output,
// --strict, a folder that cannot be made or answered; "" when the capture may be written.
std::string refusalBeforeWriting(const CaptureOutcome& o, const std::string& directory,
                                 const CaptureRunSettings& settings) {
  if (settings.maxOutput >= 0 && o.report.outputBytes > settings.maxOutput) {
    return "--max-output: its motion files would take about " +
           std::to_string(o.report.outputBytes) + " bytes, more than " +
           std::to_string(settings.maxOutput) + "; nothing written for it";
  }
  const int warnings = countFindings(o.report, FindingLevel::WARNING);
  if (settings.strict && warnings > 0) {
    return "--strict: the capture has " + plural(warnings, "warning", "warnings") +
           "; nothing written for it";
  }
  return prepareDirectory(directory, settings);
}

// With --verify: proves the motion files in the outcome's directory against the text
// the check read.
void proveIfAsked(const CaptureSource& source, const CaptureRunSettings& settings,
                  CaptureOutcome* o) {
  if (!settings.verify) return;
  o->verified = true;
  (void)verifyConversion(source.readPath.c_str(), o->directory.c_str(), &settings.conversion,
                         settings.verifyTolerance, &o->verify, settings.reading);
}

// Sets which of the planned motion files the module's run created, replaced or left
// unwritten, from what stood at each before the run (`before`) and stands there now;
// whether the capture changed meanwhile; and with --verify the proof of a run that
// succeeded. The module's run gives no per-file list through the C interface, so the
// files are looked at before and after it.
void finishRun(const CaptureSource& source, const CaptureRunSettings& settings,
               const MotionFilePlan& plan, const MotionFileSnapshot& before, CaptureOutcome* o) {
  MotionFileSnapshot after;
  snapshotMotionFiles(&plan, &after);
  std::vector<MotionFileOutcome> outcomes;
  compareMotionFiles(&plan, &before, &after, &outcomes);
  recordOutcomes(plan, outcomes, o);
  o->changed = !captureSourceUnchanged(source);
  if (o->result == ACTIVATION_OK) proveIfAsked(source, settings, o);
}

// --check: the report, and with --verify the proof of the files already written.
void checkOnly(const CaptureInput& input, const CaptureSource& source,
               const CaptureRunSettings& settings, CaptureOutcome* o) {
  std::string directory;
  if (!settings.verify || !outputDirectoryFor(input.path, settings, &directory).empty()) return;
  o->directory = withSlash(directory);
  proveIfAsked(source, settings, o);
}

// True when the module's run may take the findings and the account in its own pass and
// hand them over (the run report), so the capture is read once: for a conversion of a
// regular file (a directory cannot be read) without a hook after the check (tests change
// the capture there). The checks that must come before writing (--strict, --no-clobber,
// --max-output, a wait before writing) then run inside the module's run, once every take
// is looked at and before anything is written.
bool moduleMayReport(const CaptureRunSettings& settings, const CaptureSource& source) {
  return !settings.check && !settings.afterCheck && S_ISREG(source.before.st_mode);
}

// True when something must be decided from the report before the module writes.
bool decidedBeforeWriting(const CaptureRunSettings& settings) {
  return settings.strict || settings.noClobber || settings.maxOutput >= 0 ||
         static_cast<bool>(settings.beforeWriting);
}

// A directory with more entries than this is not listed: the sequential run looks at the
// planned files only, whatever the directory holds.
constexpr std::size_t MOST_LISTED_ENTRIES = std::size_t{1} << 16;

// The motion files ("*.mot") of a directory before a run, by name, each as lstat finds it.
using ListedMotionFiles = std::unordered_map<std::string, PlannedFileState>;

bool endsWithMot(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".mot";
}

// Lists the motion files of `directory` into `listed`. False when the listing cannot stand
// for the planned files' states before the run: it fails; an entry named "*.mot" is no
// regular file (the planned path may be refused); the directory has too many entries; or
// its names are compared without regard to case (a planned name may then be an entry of
// another spelling).
bool listMotionFiles(const std::string& directory, ListedMotionFiles* listed) {
  const std::unique_ptr<DIR, int (*)(DIR*)> open(::opendir(directory.c_str()), ::closedir);
  DIR* dir = open.get();
  if (dir == nullptr) return false;
  const int fd = ::dirfd(dir);
  bool usable = true;
  std::size_t entries = 0;
  std::string someName;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (++entries > MOST_LISTED_ENTRIES) {
      usable = false;
      break;
    }
    const std::string_view name = entry->d_name;
    if (!endsWithMot(name)) continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
      usable = false;
      break;
    }
    listed->emplace(std::string(name), plannedFileState(info));
    if (someName.empty()) someName = name;
    errno = 0;
  }
  if (usable && errno != 0) usable = false;  // readdir failed part-way
  if (usable && !someName.empty()) {
    // "x.MOT" the same file as "x.mot": the directory ignores case.
    std::string other = someName.substr(0, someName.size() - 4) + ".MOT";
    struct stat a {};
    struct stat b {};
    if (::fstatat(fd, someName.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
        (::fstatat(fd, other.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino))
      usable = false;
  }
  return usable;
}

// The planned files' states before the run, from the listing taken then.
MotionFileSnapshot snapshotFromListing(const MotionFilePlan& plan,
                                       const ListedMotionFiles& listed) {
  MotionFileSnapshot snapshot(plan.files.size());
  for (std::size_t f = 0; f < plan.files.size(); ++f) {
    const auto found = listed.find(plan.files[f].name);
    if (found != listed.end()) snapshot[f] = found->second;
  }
  return snapshot;
}

// One run of the module's command; what it said through its messages goes to `reason`.
int activateModule(const ServerEntry* server, std::string* reason) {
  (void)hostTakeMessages();
  const int result = server->activate(ACTIVATION_VERSION, hostLookup, nullptr, server->extraInfo);
  reason->clear();
  for (const std::string& message : hostTakeMessages())
    *reason += (reason->empty() ? "" : "; ") + message;
  return result;
}

// Runs the module on the capture, asking it for its run report: the findings and the
// account from the conversion's own pass; the outcome is the one the check-then-convert
// order gives. A module that hands over no report is checked after its run. False when it
// did not start (nothing run, nothing changed that the order would not do again): the
// caller then checks first.
bool convertReporting(const CaptureInput& input, const CaptureRunSettings& settings,
                      const ServerEntry* server, const CaptureSource& source, CaptureOutcome* o) {
  std::string directory;
  // A refusal comes with the report: the caller says it after the check.
  if (!outputDirectoryFor(input.path, settings, &directory).empty()) return false;
  const bool gated = decidedBeforeWriting(settings);
  ListedMotionFiles listed;
  if (gated) {
    // The folder is made, and the stale temporaries removed, once the checks let the run
    // write; the module only needs the directory's answer now.
    if (withSlash(directory).size() >= static_cast<std::size_t>(FILE_NAME_BUFFER_SIZE) ||
        !hostSetDirectory(directory.c_str()))
      return false;
  } else {
    if (!prepareDirectory(directory, settings).empty()) return false;
    (void)outputRemoveStaleTemporaries(directory.c_str());
    if (!listMotionFiles(directory, &listed)) return false;
  }
  if (!setModuleOptions(settings)) return false;

  // With checks before writing: they run when the module's run has looked at every take,
  // on the report so far, as checking first runs them; the lock of --no-clobber is held
  // until the run has ended.
  std::optional<DirectoryLock> lock;
  MotionFileSnapshot before;
  MotionFilePlan plan;
  bool gateRan = false;
  const auto gate = [&](const ConversionResult& sofar) -> int {
    gateRan = true;
    takeRunReport(sofar.status, sofar.report, sofar.account, sofar.accountError, settings, o);
    if (!o->read) return 1;
    o->directory = withSlash(directory);
    plan = expectedFiles(o->report, o->directory, settings.conversion.take);
    if (settings.beforeWriting) {
      std::vector<std::string> paths;
      for (const MotionPlannedFile& file : plan.files) paths.push_back(file.path);
      settings.beforeWriting(paths);
    }
    o->refused = refusalBeforeWriting(*o, directory, settings);
    if (!o->refused.empty()) return 1;
    (void)outputRemoveStaleTemporaries(directory.c_str());
    if (settings.noClobber) {
      lock.emplace(directory);
      o->refused = clobberRefusal(o->directory, plan);
      if (!o->refused.empty()) return 1;
    }
    o->refused = targetRefusal(plan);
    if (!o->refused.empty()) return 1;
    snapshotMotionFiles(&plan, &before);
    return 0;
  };
  if (gated) {
    hostAskRunReport(true, gate);
  } else {
    hostAskRunReport(true);
  }
  std::string reason;
  const int result = activateModule(server, &reason);
  HostSession* session = hostSession();
  const bool reported = session->reported;
  const bool lookedUp = session->reportLookedUp;
  hostAskRunReport(false);
  if (gated && !lookedUp) return false;  // given no capture: nothing run, the caller checks first
  if (reported) {
    takeRunReport(session->status, std::move(session->report), std::move(session->account),
                  session->accountError, settings, o);
  } else {
    checkOpenedCapture(source, settings, o);
  }
  o->checkedBeside = true;
  // The open file could not be read to its end (a read error): said as checking first
  // says it.
  if (!o->read) return true;
  o->directory = withSlash(directory);
  if (gated) {
    // Refused, or the run stopped before its checks (an option, the frame count): as
    // checking first, a refusal is said and nothing run; else the run's result.
    if (gateRan && session->status.code == RunCode::REFUSED) {
      if (o->refused.empty()) o->refused = session->status.message;
      return true;
    }
    o->refused.clear();
  }
  o->result = result;
  o->reason = std::move(reason);
  o->ran = true;
  plan = expectedFiles(o->report, o->directory, settings.conversion.take);
  finishRun(source, settings, plan, gated ? before : snapshotFromListing(plan, listed), o);
  return true;
}

}  // namespace

CaptureOutcome checkAndConvert(const CaptureInput& input, const CaptureRunSettings& settings,
                               const ServerEntry* server) {
  CaptureSource source;
  CaptureOutcome o;
  if (!openCapture(input, settings, &source, &o)) return o;
  if (moduleMayReport(settings, source) && convertReporting(input, settings, server, source, &o))
    return o;
  checkOpenedCapture(source, settings, &o);
  if (!o.read) return o;
  if (settings.check) {
    checkOnly(input, source, settings, &o);
    return o;
  }

  std::string directory;
  o.refused = outputDirectoryFor(input.path, settings, &directory);
  if (!o.refused.empty()) return o;
  o.directory = withSlash(directory);
  const MotionFilePlan plan = expectedFiles(o.report, o.directory, settings.conversion.take);
  if (settings.beforeWriting) {
    std::vector<std::string> paths;
    for (const MotionPlannedFile& file : plan.files) paths.push_back(file.path);
    settings.beforeWriting(paths);
  }
  o.refused = refusalBeforeWriting(o, directory, settings);
  if (!o.refused.empty()) return o;
  // Temporaries left by writers killed before their rename, in the folder written to.
  (void)outputRemoveStaleTemporaries(directory.c_str());

  std::optional<DirectoryLock> lock;
  if (settings.noClobber) {
    lock.emplace(directory);
    o.refused = clobberRefusal(o.directory, plan);
    if (!o.refused.empty()) return o;
  }
  o.refused = targetRefusal(plan);
  if (!o.refused.empty()) return o;
  if (settings.afterCheck) settings.afterCheck(source.readPath);
  if (!setModuleOptions(settings)) {
    o.refused = std::string("cannot hand the options to the module: ") + std::strerror(errno);
    return o;
  }
  MotionFileSnapshot before;
  snapshotMotionFiles(&plan, &before);
  o.result = activateModule(server, &o.reason);
  o.ran = true;
  finishRun(source, settings, plan, before, &o);
  return o;
}

bool runBeside(const std::function<void()>& beside, const std::function<void()>& here) {
  std::exception_ptr thrown;
  std::thread thread;
  try {
    thread = std::thread([&beside, &thrown] {
      try {
        beside();
      } catch (...) {
        thrown = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return false;  // no thread: nothing has run
  }
  try {
    here();
  } catch (...) {
    thread.join();  // never a joinable thread destroyed: that would end the process
    throw;
  }
  thread.join();
  if (thrown) std::rethrow_exception(thrown);
  return true;
}

std::string perCaptureCollisions(const std::vector<CaptureInput>& inputs) {
  std::vector<std::pair<std::string, std::size_t>> folders;  // folded stem, input
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].error.empty()) continue;
    std::string stem = captureStem(inputs[i].path);
    for (char& c : stem) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    folders.emplace_back(std::move(stem), i);
  }
  std::stable_sort(folders.begin(), folders.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (std::size_t i = 0; i < folders.size();) {
    std::size_t end = i + 1;
    while (end < folders.size() && folders[end].first == folders[i].first) ++end;
    if (end - i > 1) {
      std::vector<std::string> paths;
      for (std::size_t k = i; k < end; ++k) paths.push_back(inputs[folders[k].second].path);
      if (!text.empty()) text += "; ";
      text += joinedNames(paths, "");
    }
    i = end;
  }
  if (text.empty()) return "";
  return "--per-capture: these captures would share an output folder (rename one of each): " + text;
}

std::string sharedFileCollisions(const std::vector<CaptureInput>& inputs, const std::string& outDir,
                                 int take) {
  const std::string directory = withSlash(outDir);
  // Each motion file (folded to lower case) with the inputs that write it, in input order.
  std::map<std::string, std::vector<std::size_t>> writers;
  std::map<std::string, std::string> names;  // folded -> the name as the first writer spells it
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    struct stat info {};
    if (!inputs[i].error.empty() || ::stat(inputs[i].path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
      continue;  // a FIFO would be used up; what cannot be read, its run reports
    CaptureReport report;
    try {
      if (!checkCaptureFile(inputs[i].path.c_str(), &report, nullptr)) continue;
    } catch (const std::bad_alloc&) {
      continue;  // its run reports it
    }
    const MotionFilePlan plan = expectedFiles(report, directory, take);
    for (const MotionPlannedFile& file : plan.files) {
      std::string folded = file.name;
      for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      std::vector<std::size_t>& by = writers[folded];
      if (by.empty()) names[folded] = file.name;
      if (by.empty() || by.back() != i) by.push_back(i);
    }
  }
  // The shared files, grouped by the captures that share them.
  std::map<std::vector<std::size_t>, std::vector<std::string>> groups;
  for (const auto& [folded, by] : writers) {
    if (by.size() > 1) groups[by].push_back(names[folded]);
  }
  if (groups.empty()) return "";
  std::string text;
  for (const auto& [by, files] : groups) {
    std::vector<std::string> captures;
    for (const std::size_t i : by) captures.push_back(inputs[i].path);
    if (!text.empty()) text += "; ";
    text += joinedNames(captures, "") + " (" + std::to_string(files.size()) + " " +
            (files.size() == 1 ? "file" : "files") + ": ";
    const std::size_t shown = std::min<std::size_t>(files.size(), 5);
    std::vector<std::string> first(files);
    first.resize(shown);
    text += joinedNames(first, "");
    if (files.size() > shown) text += " and " + std::to_string(files.size() - shown) + " more";
    text += ")";
  }
  return "these captures would write the same motion files into " + directory +
         ", the later replacing the earlier's: " + text +
         "; --per-capture writes each capture's files into a folder of its own, "
         "--replace-across-captures lets them replace each other";
}

CaptureOutcome thrownOutcome(const CaptureInput& input, bool converting, const std::exception& e) {
  CaptureOutcome o;
  o.path = input.path;
  o.converting = converting;
  o.error = dynamic_cast<const std::bad_alloc*>(&e) != nullptr
                ? std::string("out of memory while checking or converting it")
                : std::string("its run failed: ") + e.what();
  return o;
}

bool outcomeFailed(const CaptureOutcome& o) {
  if (!o.read) return true;
  if (!o.converting)
    return hasWarnings(o.report) || !o.refused.empty() || (o.verified && !o.verify.passed);
  if (!o.refused.empty() || !o.ran || o.result != ACTIVATION_OK || o.changed) return true;
  // Written, but not as meant: files without keys, or from a capture cut short.
  if (hasFinding(o.report, "no-frame-count") || hasFinding(o.report, "truncated")) return true;
  if (o.verified && !o.verify.passed) return true;
  return o.created.empty() && o.replaced.empty();
}

int countFindings(const CaptureReport& report, FindingLevel level) {
  return static_cast<int>(std::count_if(report.findings.begin(), report.findings.end(),
                                        [&](const CaptureFinding& f) { return f.level == level; }));
}

std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string joinedNames(const std::vector<std::string>& names, const std::string& prefix) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += prefix;
    text += name;
  }
  return text;
}

}  // namespace pellmora

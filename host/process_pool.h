#pragma once

// Captures converted several at once, each in a process of its own: the module's
// file-request record is module-level storage, so runs in one process must not overlap.

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

#include "host/capture_inputs.h"
#include "host/capture_run.h"

namespace pellmora {

// Runs `process` on each input in up to `jobs` child processes at once and hands the
// outcomes to `deliver` in input order, each as soon as it and those before it are done.
// A child that gives no outcome (killed, say) gives one with an error; `converting` is
// what `process` would have set in it. When waiting for the children fails (`pollCall`,
// the system's poll unless a test gives another, fails other than by EINTR), the running
// children are killed and reaped, and each capture not done gets an error.
// A child that throws (std::bad_alloc, say) gives an outcome with the reason. Each child
// ends when the host ends (it asks for SIGKILL at its parent's death).
void runInChildProcesses(const std::vector<CaptureInput>& inputs, int jobs, bool converting,
                         const std::function<CaptureOutcome(const CaptureInput&)>& process,
                         const std::function<void(const CaptureOutcome&)>& deliver,
                         int (*pollCall)(pollfd*, nfds_t, int) = ::poll);

// Called by a capture's run with the paths it is about to write; returns once no earlier
// capture (in input order) that writes one of them is still running.
using WriteGate = std::function<void(const std::vector<std::string>& paths)>;

// As above, and `process` is given a gate to call before it writes anything: a capture
// then never writes a file at the same time as, or before, an earlier capture writing a
// file of the same path, so the files and the report are those of one capture after the
// other in input order.
void runInChildProcesses(
    const std::vector<CaptureInput>& inputs, int jobs, bool converting,
    const std::function<CaptureOutcome(const CaptureInput&, const WriteGate&)>& process,
    const std::function<void(const CaptureOutcome&)>& deliver,
    int (*pollCall)(pollfd*, nfds_t, int) = ::poll);

}  // namespace pellmora

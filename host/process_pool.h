#pragma once

// Captures converted several at once, each in a process of its own: the module's
// file-request record is module-level storage, so runs in one process must not overlap.

#include <poll.h>

#include <functional>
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
void runInChildProcesses(const std::vector<CaptureInput>& inputs, int jobs, bool converting,
                         const std::function<CaptureOutcome(const CaptureInput&)>& process,
                         const std::function<void(const CaptureOutcome&)>& deliver,
                         int (*pollCall)(pollfd*, nfds_t, int) = ::poll);

}  // namespace pellmora

#pragma once
// Stopping children through the system's `kill` program, looked up in the
// application's own inherited PATH, its standard streams inherited.
//
// The target always follows "--": procps' kill (Debian 12) reads
// `kill -TERM -1234` as `kill -TERM -1`, which signals every process the user
// may signal. With "--" first, "-1234" is the process group 1234 everywhere.
#include <sys/types.h>

#include <string_view>

#include "common/result.hpp"
#include "process/child.hpp"

namespace quilo::process {

// Runs `kill -<signal> -- <target>` (a negative target is a process group)
// and waits for it. Answers its exit status (non-zero usually means the
// process or group is already gone), or the system's error text when `kill`
// could not be started or waited for. Targets -1, 0 and 1 (everything, the
// app's own group, init) are refused with "not a process id: <n>".
Result<ExitStatus> run_kill(std::string_view signal, long target);

// `kill -TERM -- -<pgid>`: the termination signal to every process of the
// group that `pgid` leads (a child started with `own_group`).
Result<ExitStatus> terminate_group(pid_t pgid);

}  // namespace quilo::process

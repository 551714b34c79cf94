#pragma once
// Children that end with the application, however it ends.
//
// Every child started with `Command::ends_with_app` (the default) is kept in a
// fixed table of kill targets (a process group, or a lone pid) from its start
// until just before it is reaped, so the table never names a pid the system
// could have handed to another process. Nothing outside that table is ever
// signalled: no process is looked up by pid or name.
//
// The table serves two ends:
//   - a fatal signal: the crash handler calls `signal_children_now`, which
//     keeps to async-signal-safe calls (atomic loads and kill(2));
//   - a death without a handler (SIGKILL, the OOM killer): the child warden, a
//     small process forked at start-up that shares the table through a shared
//     mapping and waits on a pipe whose only writer is the application. When
//     the pipe closes it sends SIGTERM to every target left, SIGKILL after a
//     short grace to those still running, and exits.
//
// A child the user keeps (a terminal emulator opened for a job) is started
// with `ends_with_app = false` and is in no table.
#include <sys/types.h>

#include <chrono>

#include "common/result.hpp"

namespace quilo::process {

// Forks the child warden once (later calls do nothing). Call early in the
// primary instance; until then, or when it fails, the crash handler still
// stops the children but a SIGKILL leaves them running. The error is the
// system's text.
Result<void> start_child_warden();

// How long the warden waits after SIGTERM before it sends SIGKILL.
inline constexpr std::chrono::milliseconds warden_grace{2000};

// Sends `signal` to every target in the table. Async-signal-safe.
void signal_children_now(int signal) noexcept;

namespace detail {

// `target` is what kill(2) takes: -pgid for a group, the pid for a lone
// child. Answers false when the table is full (the child then is not covered).
bool track(pid_t target) noexcept;
void untrack(pid_t target) noexcept;

}  // namespace detail

}  // namespace quilo::process

#pragma once
// Crash reports: the last fatal failure of any native thread, kept as a short
// text file for the front end's error reporter.
//
// install(shell): call first in the application's setup. Sets the report file
//   to "crash-report.txt" in the application data folder (created when
//   missing; the first install's path stays) and puts the handlers in place:
//   uncaught exceptions (std::set_terminate), fatal signals (SIGSEGV, SIGBUS,
//   SIGILL, SIGFPE, SIGABRT; on an alternate stack, async-signal-safe), and
//   failures caught at task and command boundaries (record_failure). Each
//   handler writes its report and then chains to what was in place before.
//   Without an application data folder nothing is installed.
//
// The report: the message (the exception's text, "panic" for a payload
//   without text, or the signal), a line "at <file>:<line> (thread <name>)"
//   ("?" for a thread without a name of its own), then the backtrace, one
//   frame a line. The handler writes it with raw addresses (raw_report.hpp),
//   to a temporary file renamed over the report, so two crashes at once never
//   mix and the last one stays; functions and lines are named when the
//   report is taken, so the start reads no debugging information.
//
// take_crash_report(): the report's first 4000 characters, deleting the file;
//   nothing when there is no report, it is unreadable or not valid UTF-8 (the
//   file then stays). Never fails.
#include <optional>
#include <string>

#include "shell/shell_handle.hpp"

namespace quilo::crash {

void install(const shell::ShellHandle& shell);

std::optional<std::string> take_crash_report();

}  // namespace quilo::crash

#pragma once
// Building and writing one crash report without allocating, so that the same
// code serves a signal handler. Internal to the crash handler.
#include <cstddef>

namespace quilo::crash::detail {

// Sets the report path once (later calls keep the first) and loads the
// debugging information that backtraces need, so that a signal handler never
// has to. Not async-signal-safe; call from install().
void prepare(const char* report_path);

// Whether prepare() has set a path.
bool ready();

// The report file's path; empty until prepare().
const char* report_path();

// Writes one report. `place` may be null: the first frame of the backtrace
// outside the crash handler with a known source line is used instead.
// `in_signal` keeps to async-signal-safe calls (no demangling).
void write_report(const char* message, const char* place, bool in_signal);

}  // namespace quilo::crash::detail

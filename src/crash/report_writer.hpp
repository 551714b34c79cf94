#pragma once
// Building and writing one crash report without allocating, so that the same
// code serves a signal handler. Internal to the crash handler.
#include <cstddef>

namespace quilo::crash::detail {

// Sets the report path once (later calls keep the first) and readies the
// unwinder, so that a signal handler never has to. Not async-signal-safe;
// call from install().
void prepare(const char* report_path);

// Whether prepare() has set a path.
bool ready();

// The report file's path; empty until prepare().
const char* report_path();

// Writes one report in its raw form (raw_report.hpp): addresses, not names,
// with async-signal-safe calls only, whatever the caller. `place` may be
// null: the first frame outside the crash handler with a known source line
// is then named when the report is read.
void write_report(const char* message, const char* place, bool in_signal);

}  // namespace quilo::crash::detail

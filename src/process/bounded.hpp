#pragma once
// Short calls of an outside program with a time limit. The child runs in a
// process group of its own; it is looked at at once and then every 25 ms; at
// the limit its whole group is killed (SIGKILL) and the child reaped. The output is drained on a thread of
// its own, so a child with much output never blocks, and the call never waits past its limit for the output
// of a killed child. Neither call has an error text of its own: an absent answer is the only failure signal,
// and each caller words it.
#include <chrono>
#include <optional>
#include <string>

#include "process/child.hpp"

namespace quilo::process {

// Standard input and standard error go to the null device; answers the
// child's standard output when it ended within `limit`, whatever its exit
// status. Absent when it could not start, did not end in time, the exit check
// failed, reading failed, or the output is not valid UTF-8. When the child has
// ended but a descendant keeps the output open, what was read by the limit is
// answered.
std::optional<std::string> output_within(Command command, std::chrono::milliseconds limit);

struct Finished {
  bool succeeded = false;  // exited by itself with code 0
  std::string error_text;  // standard error, ill-formed UTF-8 replaced
};

// Standard input and standard output go to the null device; answers whether
// the child succeeded and its standard error when it ended within `limit`.
// Absent when it could not start, did not end in time, or the exit check failed.
std::optional<Finished> finish_within(Command command, std::chrono::milliseconds limit);

}  // namespace quilo::process

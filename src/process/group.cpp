/*
 * Builds a `kill` command line, runs it through `spawn` and blocks until it ends; terminating a
 * group is the same call with the group id negated.
 */
#include "process/group.hpp"

#include <string>

namespace quilo::process {

Result<ExitStatus> run_kill(std::string_view signal, long target) {
  if (target >= -1 && target <= 1) return fail("not a process id: " + std::to_string(target));
  Command command;
  command.program = "kill";
  command.search_path = true;
  command.args = {"-" + std::string(signal), "--", std::to_string(target)};
  command.in = Stdio::inherit;
  command.out = Stdio::inherit;
  command.err = Stdio::inherit;
  auto child = spawn(std::move(command));
  if (!child) return fail(child.error());
  return child->wait();
}

// A `pgid` of 1234 becomes the target -1234; 0 and 1 become 0 and -1, which `run_kill` refuses.
Result<ExitStatus> terminate_group(pid_t pgid) { return run_kill("TERM", -static_cast<long>(pgid)); }

}  // namespace quilo::process

#include "process/bounded.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "process/drain.hpp"

namespace quilo::process {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(25);

struct Bounded {
  ExitStatus status;
  Drain::Outcome output;
};

// Starts `command` with `piped` as its one pipe, drains it and waits within
// the limit; absent on every failure.
std::optional<Bounded> run_bounded(Command command, Stdio Command::*piped, std::chrono::milliseconds limit) {
  command.in = Stdio::null;
  command.out = Stdio::null;
  command.err = Stdio::null;
  command.*piped = Stdio::pipe;
  // A group of its own, so that the limit stops whatever the call started too
  // and no descendant keeps the pipe (and the reader thread) alive.
  command.own_group = true;
  auto child = spawn(std::move(command));
  if (!child) return std::nullopt;
  auto started = Clock::now();
  Fd pipe = piped == &Command::out ? child->take_stdout() : child->take_stderr();
  auto drain = Drain::start(std::move(pipe));
  if (!drain) {
    child->kill_group();
    (void)child->wait();
    return std::nullopt;
  }
  auto status = wait_within(*child, started, limit, kPoll, true);
  if (!status || !*status) return std::nullopt;
  // The child has ended; its output ends with it unless a descendant holds the
  // pipe. Waiting for that is bounded by the call's own limit.
  auto deadline = std::max(started + limit, Clock::now());
  return Bounded{**status, drain->wait_until(deadline)};
}

}  // namespace

std::optional<std::string> output_within(Command command, std::chrono::milliseconds limit) {
  auto result = run_bounded(std::move(command), &Command::out, limit);
  if (!result || result->output.drained.read_error) return std::nullopt;
  if (!is_utf8(result->output.drained.bytes)) return std::nullopt;
  return std::move(result->output.drained.bytes);
}

std::optional<Finished> finish_within(Command command, std::chrono::milliseconds limit) {
  auto result = run_bounded(std::move(command), &Command::err, limit);
  if (!result) return std::nullopt;
  return Finished{result->status.success(), utf8_lossy(result->output.drained.bytes)};
}

}  // namespace quilo::process

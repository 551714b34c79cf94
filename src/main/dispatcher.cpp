/*
 * Looks up a named command and runs its row either at once on the calling thread or as a runtime
 * task, as the row's mode says. Both ways end in `run_command`, which turns whatever the body
 * returns or throws into one Answer and sends it through the call's reply.
 */
#include "main/dispatcher.hpp"

#include <exception>
#include <memory>

#include "common/failure.hpp"
#include "shell/runtime.hpp"

namespace quilo::app {

void run_command(const CommandRow& row, shell::CommandCall& call, shell::ShellHandle& shell) {
  Answer result = [&]() -> Answer {
    try {
      Args args(call, shell);
      return row.body(args);
    } catch (const ArgError& e) {
      // A bad argument is the caller's mistake, so it is answered but not recorded as a failure.
      return fail(e.text);
    } catch (const std::exception& e) {
      // A command that throws is a fault of ours: record it like a crash and
      // answer the call as failed instead of leaving the page waiting.
      record_failure(e.what(), std::string("command ") + std::string(row.name));
      return fail(e.what());
    } catch (...) {
      record_failure("unknown exception", std::string("command ") + std::string(row.name));
      return fail("unknown exception");
    }
  }();
  // A call without a reply has still run its body; only the answer is dropped.
  if (!call.reply) return;
  if (!result) {
    call.reply->error(std::move(result.error()));
  } else if (auto* json_text = std::get_if<std::string>(&result->body)) {
    call.reply->json(std::move(*json_text));
  } else {
    call.reply->bytes(std::move(std::get<Bytes>(result->body)));
  }
}

bool Dispatcher::dispatch(shell::CommandCall call) {
  // The name must be looked up before the call is moved into a task.
  const CommandRow* row = find_command(call.name);
  if (row == nullptr) return false;
  switch (row->mode) {
    case RunMode::call:
      run_command(*row, call, shell_);
      break;
    case RunMode::task:
      shell::Runtime::get().spawn(
          [row, &shell = shell_, owned = std::make_shared<shell::CommandCall>(std::move(call))] {
            run_command(*row, *owned, shell);
          });
      break;
    case RunMode::task_blocking:
      shell::Runtime::get().spawn_blocking(
          [row, &shell = shell_, owned = std::make_shared<shell::CommandCall>(std::move(call))] {
            run_command(*row, *owned, shell);
          });
      break;
    case RunMode::task_long:
      shell::Runtime::get().spawn_long(
          [row, &shell = shell_, owned = std::make_shared<shell::CommandCall>(std::move(call))] {
            run_command(*row, *owned, shell);
          });
      break;
  }
  // True means that a row was found; a task may not have started yet.
  return true;
}

}  // namespace quilo::app

#pragma once
// The application's handler of named commands. It finds the command's row,
// runs it in the call or as a task, and answers exactly once.
#include <span>
#include <string_view>

#include "main/command_row.hpp"
#include "shell/command_call.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::app {

// Every row of every area, in one table (command_table.cpp).
std::span<const CommandRow> command_table();
const CommandRow* find_command(std::string_view name);

class Dispatcher {
 public:
  explicit Dispatcher(shell::ShellHandle& shell) : shell_(shell) {}

  // False when no row has this name: the shell then rejects the call with
  // "Command <name> not found".
  bool dispatch(shell::CommandCall call);

 private:
  shell::ShellHandle& shell_;
};

// Runs one row's body on the current thread and answers through the call's reply.
void run_command(const CommandRow& row, shell::CommandCall& call, shell::ShellHandle& shell);

}  // namespace quilo::app

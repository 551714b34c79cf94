#pragma once
// The process plug-in: leaving and restarting the application. Both go
// through the shell's exit path, so the exit stops (review browser session,
// Claude runs, previews) run first; a restart then starts the program again
// from its path on disk, which after an update is the new executable.
//
// Commands ("plugin:process|<command>"):
//   exit {code?} -> null (the application then ends with `code`, default 0)
//   restart -> no answer when it works (the process is replaced); else the
//     error, e.g. "cannot restart <path>: <reason>"
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace quilo::shell {

struct ExitPath {
  // Runs the exit stops and ends the event loop with this exit status.
  std::function<void(int code)> exit;
  // Runs the exit stops, then calls relaunch_self(); returns only when that
  // failed, with its error.
  std::function<Result<void>()> restart;
};

void register_process_plugin(ExitPath exit_path);

// Notes how this process was started: the executable's path (read from
// /proc/self/exe before anything can replace it) and the arguments.
void remember_launch(int argc, char** argv);
void remember_launch(std::filesystem::path executable, std::vector<std::string> arguments);
std::filesystem::path launched_executable();

// Replaces this process with a new run of the remembered executable and
// arguments. Returns only on failure: "cannot restart <path>: <reason>".
Result<void> relaunch_self();

}  // namespace quilo::shell

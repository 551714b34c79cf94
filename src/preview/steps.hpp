#pragma once
// The steps of a preview: the package manager's install and the development
// server, each a process in the project folder leading a group of its own,
// with the login shell's PATH, FORCE_COLOR=0 and NO_COLOR=1, and its output
// forwarded line by line as preview events.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "process/child.hpp"
#include "shell/event_channel.hpp"

namespace quilo::preview {

// "pnpm", "yarn", "bun" or "npm", after the project's lock file.
std::string package_manager(const std::filesystem::path& project);

// A step process as it will be started. The program is a bare name looked up
// in the PATH the process itself receives ("yarn" also as Debian's "yarnpkg").
process::Command step_command(const std::string& program, std::vector<std::string> args,
                              const std::filesystem::path& project);

// Started (the child, its pid recorded in the run's entry), not started (the
// run was stopped or has no entry), or the system's error text.
struct NotStarted {};
using Spawned = std::variant<process::Child, NotStarted>;
Result<Spawned> spawn_step(const std::string& path, process::Command command);

// Runs a step to its end, forwarding its output; true when it exited with 0.
bool run_step(const std::string& path, process::Command command, const shell::TextChannel& events,
              const std::string& step);

// Waits for a step's end, takes its group out of the run's entry, then reaps
// it; the step's exit status.
Result<process::ExitStatus> end_step(const std::string& path, process::Child& child);

// Forwards one stream of the development server until it ends, sending the
// url event once per run (whichever reader finds an address first).
void forward_server_output(process::Fd stream, const shell::TextChannel& events,
                           std::atomic<bool>& address_sent);

// The preview events, keys in byte order.
void send_step(const shell::TextChannel& events, const std::string& step);
void send_line(const shell::TextChannel& events, std::string_view text);

}  // namespace quilo::preview

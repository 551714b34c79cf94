/*
 * Builds, starts and follows the processes of a preview. step_command prepares a command,
 * spawn_step starts it and records its pid in the registry, and end_step withdraws that pid before
 * the process is reaped. A pid in the registry therefore belongs to a child not yet reaped, which
 * is what lets a stop signal its group from another thread. run_step joins these for a step that
 * must finish, while the server's streams go through forward_server_output.
 */
#include "preview/steps.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "common/text.hpp"
#include "preview/local_url.hpp"
#include "common/thread.hpp"
#include "preview/registry.hpp"
#include "process/lines.hpp"
#include "process/search_path.hpp"

namespace quilo::preview {

namespace fs = std::filesystem;

namespace {

bool exists_following_links(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// The program in the PATH the child will get, never in the project folder.
std::optional<fs::path> find_program(const std::string& name, const std::string& path_value) {
  // The whole PATH is searched for "yarn" before "yarnpkg" is tried at all.
  std::vector<std::string> names = {name};
  if (name == "yarn") names.emplace_back("yarnpkg");
  for (const auto& candidate : names) {
    std::size_t start = 0;
    while (start <= path_value.size()) {
      // The last folder has no colon after it, so npos is capped to the length. For
      // "/bin:/usr/bin" the ends are 4 and 13, and the next start, 14, stops the loop.
      const std::size_t end = std::min(path_value.find(':', start), path_value.size());
      const std::string folder = path_value.substr(start, end - start);
      start = end + 1;
      // Empty and relative entries would depend on the current folder, so they are skipped.
      if (folder.empty() || folder.front() != '/') continue;
      const fs::path full = fs::path(folder) / candidate;
      std::error_code error;
      // Directories can carry the execute bit too, hence the test for a regular file.
      if (fs::is_regular_file(full, error) && ::access(full.c_str(), X_OK) == 0) return full;
    }
  }
  return std::nullopt;
}

void send(const shell::TextChannel& events, const Json& event) { events.send(event.dump()); }

}  // namespace

void send_step(const shell::TextChannel& events, const std::string& step) {
  send(events, Json{{"step", step}, {"type", "step"}});
}

void send_line(const shell::TextChannel& events, std::string_view text) {
  send(events, Json{{"text", std::string(text)}, {"type", "line"}});
}

// With several lock files the first match wins: pnpm, then yarn, then bun. A lock file that is a
// dangling link counts as absent.
std::string package_manager(const fs::path& project) {
  if (exists_following_links(project / "pnpm-lock.yaml")) return "pnpm";
  if (exists_following_links(project / "yarn.lock")) return "yarn";
  if (exists_following_links(project / "bun.lockb") || exists_following_links(project / "bun.lock"))
    return "bun";
  return "npm";
}

process::Command step_command(const std::string& program, std::vector<std::string> args,
                              const fs::path& project) {
  process::Command command;
  command.args = std::move(args);
  command.cwd = project;
  if (auto path = process::spawn_path()) command.env.set("PATH", *path);
  command.env.set("FORCE_COLOR", "0");
  command.env.set("NO_COLOR", "1");
  command.in = process::Stdio::null;
  command.out = process::Stdio::pipe;
  command.err = process::Stdio::pipe;
  // The child leads a new group whose id equals its pid, so the recorded pid is enough to signal
  // whatever it starts within that group.
  command.own_group = true;
  // Left empty when the program is nowhere on the child's PATH: the start
  // then fails with the system's "not found" text.
  if (auto found = find_program(program, command.env.get("PATH").value_or(""))) command.program = *found;
  return command;
}

Result<Spawned> spawn_step(const std::string& path, process::Command command) {
  // Held from the stop check until the pid is recorded. A stop arriving between the two would
  // otherwise find no pid to signal, and the new process would run on.
  std::lock_guard lock(running().mutex);
  auto entry = running().runs.find(path);
  if (entry == running().runs.end() || entry->second.stop->load()) return Spawned(NotStarted{});
  if (command.program.empty()) return fail(std::strerror(ENOENT));
  auto child = process::spawn(std::move(command));
  if (!child) return fail(child.error());
  entry->second.pid = child->pid();
  return Spawned(std::move(*child));
}

namespace {

// Forwards lines while they are UTF-8; after a bad line the rest of the
// stream is still read (and dropped) so the process never stalls on a full pipe.
void forward_lines(const process::Fd& stream, const std::function<void(std::string_view)>& on_line) {
  bool forwarding = true;
  process::read_lines(stream, [&](std::string_view line) {
    if (forwarding && !is_utf8(line)) forwarding = false;
    if (forwarding) on_line(line);
    return true;
  });
}

}  // namespace

// Answers false when the step could not start, was stopped before starting, could not be waited
// for, or ended other than with code 0. Only the start error is sent as a line here.
bool run_step(const std::string& path, process::Command command, const shell::TextChannel& events,
              const std::string& step) {
  send_step(events, step);
  auto spawned = spawn_step(path, std::move(command));
  if (!spawned) {
    send_line(events, spawned.error());
    return false;
  }
  auto* child = std::get_if<process::Child>(&*spawned);
  if (child == nullptr) return false;
  auto err = std::make_shared<process::Fd>(child->take_stderr());
  // Standard error needs a thread of its own: reading the two pipes in turn could leave the child
  // blocked on the full one. The thread is not joined here, so it keeps its own share of the pipe
  // and its own copy of the channel.
  auto reader = start_thread("quilo-step-err", [err, events] {
    forward_lines(*err, [&](std::string_view line) { send_line(events, line); });
  });
  if (!reader) send_line(events, reader.error());
  const process::Fd out = child->take_stdout();
  forward_lines(out, [&](std::string_view line) { send_line(events, line); });
  const auto status = end_step(path, *child);
  return status && status->success();
}

Result<process::ExitStatus> end_step(const std::string& path, process::Child& child) {
  // The group leaves the registry while the ended leader still holds its id:
  // once reaped, the id may name someone else's group, which a stop must
  // never signal.
  auto ended = child.wait_ended();
  {
    // Locked only after the wait, so a stop can take the mutex while the step is still running.
    // The pid may already be gone, since stop_run clears it.
    std::lock_guard lock(running().mutex);
    auto entry = running().runs.find(path);
    if (entry != running().runs.end() && entry->second.pid == child.pid()) entry->second.pid.reset();
  }
  // Reaping is attempted even if the first wait failed; that first error is then the one reported.
  auto reaped = child.wait();
  if (!ended) return ended;
  return reaped;
}

void forward_server_output(process::Fd stream, const shell::TextChannel& events,
                           std::atomic<bool>& address_sent) {
  forward_lines(stream, [&](std::string_view line) {
    // The load spares later lines the search once an address is out. If both readers find one at
    // the same moment, the exchange lets just one of them send it. The url event goes out before
    // the line it was found in.
    if (!address_sent.load()) {
      if (auto url = local_url(line); url && !address_sent.exchange(true)) {
        send(events, Json{{"type", "url"}, {"url", *url}});
      }
    }
    send_line(events, line);
  });
}

}  // namespace quilo::preview

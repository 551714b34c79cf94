#pragma once
// Starting one child process and owning it until it has been reaped.
//
// Every child:
//   - starts with an empty signal mask and default signal handling (the
//     application's own ignored signals, such as SIGPIPE, do not leak into it);
//   - inherits no file descriptor but its three standard streams and the
//     descriptors of `Command::pass` (as 3, 4, ...);
//   - ends with the application unless asked otherwise (lifetime.hpp);
//   - is started by full path, or, with `search_path`, looked up in the
//     application's own inherited PATH (used for `kill` and the terminal).
//
// `spawn` fails with the system's error text alone ("No such file or
// directory", "Permission denied", ...); callers put their own words around it.
#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "process/environment.hpp"
#include "process/fd.hpp"

namespace quilo::process {

enum class Stdio { null, pipe, inherit };

struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program's own name
  std::optional<std::filesystem::path> cwd;
  Environment env = Environment::inherited();
  Stdio in = Stdio::null;
  Stdio out = Stdio::null;
  Stdio err = Stdio::null;
  // Leader of a new process group whose id is the child's pid, so that the
  // whole group can be stopped with `terminate_group`.
  bool own_group = false;
  bool search_path = false;
  // Stopped when the application ends, even by a crash or SIGKILL (see
  // lifetime.hpp): its group with `own_group`, the child alone without. Off
  // only for what the user keeps, such as a terminal window.
  bool ends_with_app = true;
  // Descriptors the child gets as 3, 4, ... in this order (a browser's
  // debugging pipes); the parent's copies close once the child has them.
  std::vector<Fd> pass;
};

// How a child ended.
class ExitStatus {
 public:
  explicit ExitStatus(int wait_status) : raw_(wait_status) {}
  // The exit code when the child exited by itself; nothing when a signal ended it.
  std::optional<int> code() const;
  std::optional<int> signal() const;
  bool success() const { return code() == 0; }
  // "exit status: 1" or "signal: 15 (SIGTERM)".
  std::string describe() const;

 private:
  int raw_;
};

class Child {
 public:
  // `tracked` is the child's entry in the table of children that end with the
  // application (0 for none); it leaves the table just before the reap.
  Child(pid_t pid, Fd in, Fd out, Fd err, pid_t tracked = 0);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  // A child never waited for is reaped by a detached thread, so no zombie is
  // left behind; the process itself is not stopped.
  ~Child();

  pid_t pid() const { return pid_; }

  // The parent's ends of the pipes asked for (invalid Fd when not a pipe or
  // already taken). Close the stdin end to give the child its end of input.
  Fd take_stdin() { return std::move(in_); }
  Fd take_stdout() { return std::move(out_); }
  Fd take_stderr() { return std::move(err_); }

  // Without blocking: the status when the child has ended (and is now reaped),
  // nothing while it runs, or the system's error text.
  Result<std::optional<ExitStatus>> try_wait();
  // Blocks until the child ends; the status, or the system's error text.
  Result<ExitStatus> wait();
  // Without reaping: whether the child has ended (a zombie keeps its pid and
  // its group id taken, so nothing can be recycled while the caller tidies up).
  Result<std::optional<ExitStatus>> ended();
  // Blocks until the child has ended, without reaping it; its status.
  Result<ExitStatus> wait_ended();
  // SIGKILL to this process only (not its group). Does nothing once reaped, so
  // a pid the system has handed to another process is never signalled.
  void kill();
  // SIGKILL to every process of the group this child leads (started with
  // `own_group`). Does nothing once reaped.
  void kill_group();
  bool reaped() const;

 private:
  Result<std::optional<ExitStatus>> peek(int flags);

  pid_t pid_;
  Fd in_, out_, err_;
  mutable std::mutex mutex_;  // guards reaped_ against kill() racing a reap
  std::optional<ExitStatus> status_;
  pid_t tracked_ = 0;
  bool moved_from_ = false;
};

Result<Child> spawn(Command command);

}  // namespace quilo::process

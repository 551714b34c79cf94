#include "process/child.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <system_error>
#include <thread>

#include "common/failure.hpp"
#include "common/thread.hpp"
#include "process/lifetime.hpp"

namespace quilo::process {

std::optional<int> ExitStatus::code() const {
  if (WIFEXITED(raw_)) return WEXITSTATUS(raw_);
  return std::nullopt;
}

std::optional<int> ExitStatus::signal() const {
  if (WIFSIGNALED(raw_)) return WTERMSIG(raw_);
  return std::nullopt;
}

std::string ExitStatus::describe() const {
  if (auto exit_code = code()) return "exit status: " + std::to_string(*exit_code);
  if (auto number = signal()) {
    std::string text = "signal: " + std::to_string(*number);
    if (const char* name = ::sigabbrev_np(*number)) text += std::string(" (SIG") + name + ")";
    return text;
  }
  return "wait status: " + std::to_string(raw_);
}

Child::Child(pid_t pid, Fd in, Fd out, Fd err, pid_t tracked)
    : pid_(pid), in_(std::move(in)), out_(std::move(out)), err_(std::move(err)), tracked_(tracked) {}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      status_(other.status_),
      tracked_(other.tracked_) {
  other.moved_from_ = true;
}

Child::~Child() {
  if (moved_from_ || status_) return;
  pid_t pid = pid_;
  pid_t tracked = tracked_;
  auto started = start_thread("quilo-reap", [pid, tracked] {
    // Out of the table while the zombie still holds the pid, then reaped.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    detail::untrack(tracked);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
  if (!started) record_failure("cannot reap child process: " + started.error(), "process");
}

bool Child::reaped() const {
  std::lock_guard lock(mutex_);
  return status_.has_value();
}

Result<std::optional<ExitStatus>> Child::try_wait() {
  std::lock_guard lock(mutex_);
  if (status_) return status_;
  // The table entry goes while the zombie still holds the pid, so the table
  // never names a pid the system may hand out again.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return fail(system_text(errno));
  }
  if (info.si_pid != pid_) return std::optional<ExitStatus>{};
  detail::untrack(tracked_);
  tracked_ = 0;
  for (;;) {
    int raw = 0;
    pid_t got = ::waitpid(pid_, &raw, WNOHANG);
    if (got == pid_) {
      status_ = ExitStatus(raw);
      return status_;
    }
    if (got == 0) return std::optional<ExitStatus>{};
    if (errno != EINTR) return fail(system_text(errno));
  }
}

namespace {

// The wait status that waitpid would give for what waitid reported.
ExitStatus from_siginfo(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return ExitStatus((info.si_status & 0xff) << 8);
  return ExitStatus(info.si_status & 0x7f);
}

}  // namespace

// waitid without reaping; with WNOHANG it answers nothing while the child runs.
Result<std::optional<ExitStatus>> Child::peek(int flags) {
  {
    std::lock_guard lock(mutex_);
    if (status_) return status_;
  }
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | flags) < 0) {
    if (errno != EINTR) return fail(system_text(errno));
  }
  if (info.si_pid != pid_) return std::optional<ExitStatus>{};
  return from_siginfo(info);
}

Result<std::optional<ExitStatus>> Child::ended() { return peek(WNOHANG); }

Result<ExitStatus> Child::wait_ended() {
  auto status = peek(0);
  if (!status) return fail(status.error());
  if (!*status) return fail("the child could not be waited for");
  return **status;
}

Result<ExitStatus> Child::wait() {
  // Wait without reaping, so that kill() can never hit a recycled pid: the
  // zombie keeps the pid taken until try_wait() reaps it under the lock.
  if (auto waited = wait_ended(); !waited) return fail(waited.error());
  auto status = try_wait();
  if (!status) return fail(status.error());
  if (!*status) return fail("the child ended but could not be reaped");
  return **status;
}

void Child::kill() {
  std::lock_guard lock(mutex_);
  if (!status_) ::kill(pid_, SIGKILL);
}

void Child::kill_group() {
  std::lock_guard lock(mutex_);
  if (!status_ && pid_ > 1) ::kill(-pid_, SIGKILL);
}

namespace {

// Both ends close on exec; the child's end is dup2'ed onto 0/1/2, which clears
// that flag on the copy only.
Result<std::array<Fd, 2>> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) < 0) return fail(system_text(errno));
  std::array<Fd, 2> ends{Fd(fds[0]), Fd(fds[1])};
  // A descriptor below 3 would be overwritten by the dup2 of another stream.
  for (auto& end : ends) {
    if (end.get() < 3) {
      int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
      if (moved < 0) return fail(system_text(errno));
      end = Fd(moved);
    }
  }
  return ends;
}

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// The child's ends of its pipes, closed in the parent once the child has them.
struct StreamPlan {
  std::vector<Fd> child_ends;
};

// Sets up one standard stream; answers the parent's end when it is a pipe.
Result<Fd> plan_stream(SpawnActions& actions, StreamPlan& plan, Stdio mode, int target, bool child_reads) {
  switch (mode) {
    case Stdio::inherit:
      return Fd{};
    case Stdio::null: {
      int flags = child_reads ? O_RDONLY : O_WRONLY;
      if (int rc = ::posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", flags, 0)) {
        return fail(system_text(rc));
      }
      return Fd{};
    }
    case Stdio::pipe: {
      auto ends = make_pipe();
      if (!ends) return fail(ends.error());
      Fd& child_end = child_reads ? (*ends)[0] : (*ends)[1];
      Fd& parent_end = child_reads ? (*ends)[1] : (*ends)[0];
      if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), child_end.get(), target)) {
        return fail(system_text(rc));
      }
      plan.child_ends.push_back(std::move(child_end));
      return std::move(parent_end);
    }
  }
  return Fd{};
}

}  // namespace

Result<Child> spawn(Command command) {
  SpawnActions actions;
  SpawnAttributes attributes;
  StreamPlan plan;

  auto in = plan_stream(actions, plan, command.in, STDIN_FILENO, true);
  if (!in) return fail(in.error());
  auto out = plan_stream(actions, plan, command.out, STDOUT_FILENO, false);
  if (!out) return fail(out.error());
  auto err = plan_stream(actions, plan, command.err, STDERR_FILENO, false);
  if (!err) return fail(err.error());

  // Each passed descriptor is first moved above every target number, so that
  // placing one on 3, 4, ... never overwrites another still to be placed.
  const int first_free = 3 + static_cast<int>(command.pass.size());
  for (std::size_t index = 0; index < command.pass.size(); ++index) {
    int moved = ::fcntl(command.pass[index].get(), F_DUPFD_CLOEXEC, first_free);
    if (moved < 0) return fail(system_text(errno));
    Fd copy(moved);
    if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), copy.get(), 3 + static_cast<int>(index))) {
      return fail(system_text(rc));
    }
    plan.child_ends.push_back(std::move(copy));
  }
  command.pass.clear();

  // Descriptors other threads opened without close-on-exec must not leak into
  // the child (a leaked pipe end would keep another child's reader waiting).
  if (int rc = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), first_free)) {
    return fail(system_text(rc));
  }
  if (command.cwd) {
    if (int rc = ::posix_spawn_file_actions_addchdir_np(actions.get(), command.cwd->c_str())) {
      return fail(system_text(rc));
    }
  }

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(attributes.get(), &none);
  ::posix_spawnattr_setsigdefault(attributes.get(), &all);
  if (command.own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
  }
  ::posix_spawnattr_setflags(attributes.get(), flags);

  std::string program = command.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (auto& arg : command.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts = command.env.entries();
  std::vector<char*> envp;
  for (auto& entry : env_texts) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc =
      command.search_path
          ? ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data())
          : ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  if (rc != 0) return fail(system_text(rc));
  plan.child_ends.clear();
  pid_t target = command.own_group ? -pid : pid;
  pid_t tracked = command.ends_with_app && detail::track(target) ? target : 0;
  return Child(pid, std::move(*in), std::move(*out), std::move(*err), tracked);
}

}  // namespace quilo::process

#include "process/lifetime.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "process/fd.hpp"

namespace quilo::process {

namespace {

constexpr std::size_t table_capacity = 1024;

// Shared with the warden, which reads it after the application has gone.
struct Table {
  std::atomic<pid_t> targets[table_capacity];
};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the table is read from a signal handler");

std::atomic<Table*> shared_table{nullptr};

Table* table() noexcept {
  if (Table* existing = shared_table.load(std::memory_order_acquire)) return existing;
  static std::mutex creating;
  std::lock_guard lock(creating);
  if (Table* existing = shared_table.load(std::memory_order_acquire)) return existing;
  // Zero-filled by the system, which is every slot empty.
  void* memory = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  auto* created = static_cast<Table*>(memory);
  shared_table.store(created, std::memory_order_release);
  return created;
}

// The application's end of the warden's pipe: open until the process ends, so
// the warden reads end-of-file exactly when the application has gone.
int warden_pipe = -1;

void sleep_a_little() noexcept {
  timespec pause{0, 20 * 1000 * 1000};
  while (::nanosleep(&pause, &pause) < 0 && errno == EINTR) {
  }
}

long long now_ms() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// SIGTERM to every target, then SIGKILL after the grace to whatever still runs.
void stop_everything(Table& shared) noexcept {
  pid_t targets[table_capacity];
  std::size_t count = 0;
  for (auto& slot : shared.targets) {
    pid_t target = slot.load(std::memory_order_acquire);
    if (target != 0 && ::kill(target, SIGTERM) == 0) targets[count++] = target;
  }
  const long long deadline = now_ms() + warden_grace.count();
  while (count > 0 && now_ms() < deadline) {
    sleep_a_little();
    std::size_t left = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (::kill(targets[i], 0) == 0 || errno != ESRCH) targets[left++] = targets[i];
    }
    count = left;
  }
  for (std::size_t i = 0; i < count; ++i) ::kill(targets[i], SIGKILL);
}

// The forked copy of a threaded process: async-signal-safe calls only.
[[noreturn]] void run_warden(int read_end, Table& shared) noexcept {
  ::prctl(PR_SET_NAME, "quilo-warden", 0, 0, 0);
  // Signals meant for the application's group (a Ctrl-C where it was started)
  // must not take the warden away before it has done its work.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
    ::sigaction(signal, &ignore, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing of the application's stays open here: a copied pipe end would
  // keep a reader of the application waiting for an end that never comes.
  if (read_end < 3) read_end = ::fcntl(read_end, F_DUPFD, 3);
  int null = ::open("/dev/null", O_RDWR);
  for (int stream = 0; stream < 3; ++stream) {
    if (null >= 0 && null != stream) ::dup2(null, stream);
  }
  if (read_end != 3) ::dup2(read_end, 3);
  ::syscall(SYS_close_range, 4U, ~0U, 0U);
  char byte = 0;
  for (;;) {
    ssize_t n = ::read(3, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  stop_everything(shared);
  ::_exit(0);
}

}  // namespace

Result<void> start_child_warden() {
  static std::mutex starting;
  std::lock_guard lock(starting);
  if (warden_pipe >= 0) return {};
  Table* shared = table();
  if (shared == nullptr) return fail(system_text(errno));
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) < 0) return fail(system_text(errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    return fail(system_text(error));
  }
  if (pid == 0) run_warden(ends[0], *shared);
  ::close(ends[0]);
  warden_pipe = ends[1];
  return {};
}

void signal_children_now(int signal) noexcept {
  Table* shared = shared_table.load(std::memory_order_acquire);
  if (shared == nullptr) return;
  for (auto& slot : shared->targets) {
    pid_t target = slot.load(std::memory_order_acquire);
    if (target != 0) ::kill(target, signal);
  }
}

namespace detail {

bool track(pid_t target) noexcept {
  // -1, 0 and 1 would be everything, the application's own group, or init.
  if (target >= -1 && target <= 1) return false;
  Table* shared = table();
  if (shared == nullptr) return false;
  for (auto& slot : shared->targets) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, target, std::memory_order_acq_rel)) return true;
  }
  return false;
}

void untrack(pid_t target) noexcept {
  Table* shared = shared_table.load(std::memory_order_acquire);
  if (shared == nullptr || target == 0) return;
  for (auto& slot : shared->targets) {
    pid_t expected = target;
    if (slot.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return;
  }
}

}  // namespace detail

}  // namespace quilo::process

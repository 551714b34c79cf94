/*
 * Collects a stream on a background thread, and bounds how long a caller waits for that stream or
 * for a child. The reader and the `Drain` handle share one mutex-guarded state, so either may
 * outlive the other. `wait_within` uses none of that state and polls the child instead.
 */
#include "process/drain.hpp"

#include <errno.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/thread.hpp"
#include "process/lines.hpp"

namespace quilo::process {

struct Drain::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  Drained drained;
  bool done = false;
};

Result<Drain> Drain::start(Fd fd) {
  auto shared = std::make_shared<Shared>();
  auto fd_owner = std::make_shared<Fd>(std::move(fd));
  auto started = start_thread("quilo-drain", [shared, fd_owner] {
    const Fd& fd = *fd_owner;
    std::array<char, 64 * 1024> buffer;
    for (;;) {
      ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      // Locked only after `read` returns, so a reader blocked on a silent pipe never keeps
      // `wait_until` from answering at its deadline.
      std::lock_guard lock(shared->mutex);
      if (got < 0) shared->drained.read_error = true;
      if (got <= 0) {
        shared->done = true;
        shared->ended.notify_all();
        return;
      }
      shared->drained.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
  });
  if (!started) return fail(started.error());
  return Drain(std::move(shared));
}

Drain::Outcome Drain::wait_until(Clock::time_point deadline) {
  std::unique_lock lock(shared_->mutex);
  bool done = shared_->ended.wait_until(lock, deadline, [&] { return shared_->done; });
  // Copied under the lock, because past the deadline the reader may still be appending.
  return Outcome{shared_->drained, done};
}

Result<std::optional<ExitStatus>> wait_within(Child& child, Clock::time_point started, Clock::duration limit,
                                              Clock::duration interval, bool leads_group) {
  auto stop = [&] { leads_group ? child.kill_group() : child.kill(); };
  for (;;) {
    auto status = child.try_wait();
    if (!status) {
      stop();
      (void)child.wait();
      return fail(status.error());
    }
    if (*status) return *status;
    // Checked after `try_wait`, so a child found ended keeps its status even past the limit. With
    // a limit of 1000 ms and an interval of 300 ms, the kill comes at about 1200 ms.
    if (Clock::now() - started >= limit) {
      stop();
      // After SIGKILL the wait ends promptly; its own failure leaves nothing to
      // do but let the Child's destructor reap it.
      (void)child.wait();
      return std::optional<ExitStatus>{};
    }
    std::this_thread::sleep_for(interval);
  }
}

}  // namespace quilo::process

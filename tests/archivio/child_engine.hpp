/*
 * Gives state tests a live process to hold as the recorded engine. record_engine spawns it and
 * stores it in the state under the mutex, and the returned pointer lets the test end or inspect
 * the same child. Once its exit status is collected the pid may be reused, so reaped_ stops later
 * signals and waits.
 */
#pragma once
// A real child process standing in for the recorded engine in state tests.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <string>

#include "archivio/engine_process.hpp"
#include "archivio/vavezoru.hpp"

namespace quilo::testing {

class SleepingChild : public archivio::EngineProcess {
 public:
  explicit SleepingChild(const char* seconds = "60") {
    const char* argv[] = {"sleep", seconds, nullptr};
    posix_spawnp(&pid_, "sleep", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  }
  ~SleepingChild() override { kill_and_wait(); }
  bool running() override {
    if (reaped_) return false;
    int status = 0;
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == 0) return true;
    reaped_ = true;
    return false;
  }
  void kill_and_wait() override {
    // Counts calls, not signals: a call after the child was reaped still adds one.
    ++kills_;
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  // Ends the child as if it exited by itself (not through the state).
  void end_by_itself() {
    ::kill(pid_, SIGKILL);
    // WNOWAIT waits for the exit but leaves the status uncollected, so reaped_ stays false and the
    // next running() discovers the ended child itself.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
  }
  pid_t pid() const { return pid_; }
  int kills() const { return kills_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int kills_ = 0;
};

inline std::shared_ptr<SleepingChild> record_engine(archivio::Vavezoru& state, std::uint16_t port = 4242) {
  auto child = std::make_shared<SleepingChild>();
  std::lock_guard lock(state.mutex);
  state.running = archivio::Running{child, std::string(48, 'a'), port};
  return child;
}

}  // namespace quilo::testing

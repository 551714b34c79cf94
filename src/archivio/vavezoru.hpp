#pragma once
// The archive's managed state, registered once at start:
//   shell.manage(std::make_shared<archivio::Vavezoru>());
// and taken by the commands with `a.state<archivio::Vavezoru>()`.
//
// It holds the start lock (one engine start at a time; a second start waits
// for the first, then finds the engine alive) and the record of the running
// engine. Lock order: the start lock, then `mutex`. `mutex` is never held while
// waiting for the engine.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quilo::archivio {

// The engine child process (its process group, its kept-open standard input);
// defined by the engine-process code.
class EngineProcess;

// The engine as recorded after it announced its port.
struct Running {
  std::shared_ptr<EngineProcess> child;  // kill, alive check; owns the stdin write end
  std::string token;                     // QUILO_ARCHIVIO_TOKEN of this run; memory only
  std::uint16_t port = 0;
};

// A lock that admits one holder at a time; free at start. Waiting blocks only
// the caller (starts run on the blocking pool), never the running-engine mutex.
class StartLock {
 public:
  class Guard {
   public:
    explicit Guard(StartLock& lock) : lock_(&lock) {}
    Guard(Guard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_) lock_->release();
    }

   private:
    StartLock* lock_;
  };

  // Waits without limit for the current holder to finish.
  Guard acquire() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !held_; });
    held_ = true;
    return Guard(*this);
  }
  bool held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    free_.notify_one();
  }

  mutable std::mutex mutex_;
  std::condition_variable free_;
  bool held_ = false;
};

struct Vavezoru {
  StartLock start;
  std::mutex mutex;                // guards `running`
  std::optional<Running> running;  // empty at start
};

}  // namespace quilo::archivio

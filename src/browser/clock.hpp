#pragma once
// The time source of the DevTools calls' limits, replaceable in tests so that
// a 30-second limit can pass without waiting 30 seconds.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quilo::browser {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Waits on `changed` (with `lock` held) until `done()` holds or the clock
  // reaches `deadline`; answers whether `done()` holds.
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                          TimePoint deadline, const std::function<bool()>& done) = 0;
};

// The monotonic clock of the system.
std::shared_ptr<Clock> steady_clock();

}  // namespace quilo::browser

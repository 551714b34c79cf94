/*
 * Collects stop functions in one process-wide registry and runs them once at the final exit,
 * ordered by place. Registration and the copy taken at exit share a mutex; a separate atomic flag
 * admits only the first run.
 */
#include "main/exit_stops.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.hpp"

namespace quilo::app {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<ExitStop, std::function<void()>>> stops;
  std::atomic<bool> ran{false};
};

// Built on first use: row files register during static initialisation, in
// an order C++ leaves open.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

bool register_exit_stop(ExitStop place, std::function<void()> stop) {
  auto& self = registry();
  std::lock_guard lock(self.mutex);
  self.stops.emplace_back(place, std::move(stop));
  return true;
}

void run_exit_stops() {
  auto& self = registry();
  // A second caller returns at once, even while the first is still running the stops.
  if (self.ran.exchange(true)) return;
  std::vector<std::pair<ExitStop, std::function<void()>>> stops;
  {
    std::lock_guard lock(self.mutex);
    // Working on a copy frees the mutex, so a stop may itself register without a deadlock, though
    // its addition is not run.
    stops = self.stops;
  }
  // Stops registered as 3, 1, 2 run as 1, 2, 3, and equal places keep their registration order.
  // The projection is needed because `std::function` has no ordering.
  std::ranges::stable_sort(stops, {}, &std::pair<ExitStop, std::function<void()>>::first);
  for (auto& [place, stop] : stops) {
    try {
      stop();
    } catch (const std::exception& error) {
      record_failure(error.what(), "exit stop " + std::to_string(static_cast<int>(place)));
    } catch (...) {
      record_failure("unknown exception", "exit stop " + std::to_string(static_cast<int>(place)));
    }
  }
}

}  // namespace quilo::app

#pragma once
// Waiting on a condition with a time limit, never a fixed sleep.
#include <chrono>
#include <thread>

namespace quilo::testing {

// Checks `condition` every 10 ms until it holds; false when `limit` passes
// first (the condition gets one last look at the limit). The limit is
// generous for a loaded machine: a passing wait ends as soon as it holds.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

}  // namespace quilo::testing

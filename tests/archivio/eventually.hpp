#pragma once
// Waiting on a condition with a time limit, never a fixed sleep.
#include <chrono>
#include <thread>

namespace quilo::testing {

// Checks `condition` every 20 ms; false when `limit` passes first.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace quilo::testing

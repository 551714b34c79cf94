/*
 * Holds one process-wide flag, false until set and shared between threads.
 */
#include "main/call_guard.hpp"

namespace quilo::app {

std::atomic<bool>& call_recording() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace quilo::app

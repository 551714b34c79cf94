#pragma once
// Dedicated threads (pipe readers, child waiters, transfers) are started here
// and nowhere else: each carries a name that crash reports show, and whatever
// escapes its body is recorded as a failure instead of ending the process.
//
// start_thread(name, body) -> nothing; the thread runs detached.
//   Errors: the system's text when no thread can be started.
// start_joinable(name, body) -> the thread, for a caller that waits for it.
//   Errors: as start_thread.
// guarded(place, body) runs `body`, records and swallows what it throws.
//
// A name is cut to the 15 bytes the system keeps.
#include <functional>
#include <string>
#include <thread>

#include "common/result.hpp"

namespace quilo {

Result<void> start_thread(std::string name, std::function<void()> body);
Result<std::thread> start_joinable(std::string name, std::function<void()> body);
void guarded(const std::string& place, const std::function<void()>& body);

}  // namespace quilo

/*
 * Wraps a thread's body so that it first names its thread and then runs under a catch-all, since
 * an exception leaving a thread would end the process. Both start functions share that wrapper and
 * turn a failed start into an error value.
 */
#include "common/thread.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>

#include "common/failure.hpp"

namespace quilo {

namespace {

std::function<void()> named_body(std::string name, std::function<void()> body) {
  return [name = std::move(name), body = std::move(body)] {
    // The system refuses a longer name outright, so it is cut here; failure records get the full
    // one.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    guarded("thread " + name, body);
  };
}

}  // namespace

void guarded(const std::string& place, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    record_failure(error.what(), place);
  } catch (...) {
    record_failure("unknown exception", place);
  }
}

Result<void> start_thread(std::string name, std::function<void()> body) {
  try {
    std::thread(named_body(std::move(name), std::move(body))).detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
}

Result<std::thread> start_joinable(std::string name, std::function<void()> body) {
  try {
    return std::thread(named_body(std::move(name), std::move(body)));
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
}

}  // namespace quilo

/*
 * Holds one process-wide failure callback in an atomic pointer, so threads can report while it is
 * being installed.
 */
#include "common/failure.hpp"

#include <atomic>

namespace quilo {

namespace {
std::atomic<FailureRecorder> recorder{nullptr};
}

void set_failure_recorder(FailureRecorder value) { recorder.store(value); }

void record_failure(const std::string& message, const std::string& place) {
  // Loaded once, so the pointer tested is the one called.
  if (auto current = recorder.load()) current(message, place);
}

}  // namespace quilo

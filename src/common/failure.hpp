#pragma once
// Failures caught at task and command boundaries are handed to the crash
// handler, which records the last one; until it is installed they are dropped.
#include <string>

namespace quilo {

using FailureRecorder = void (*)(const std::string& message, const std::string& place);

void set_failure_recorder(FailureRecorder recorder);
void record_failure(const std::string& message, const std::string& place);

}  // namespace quilo

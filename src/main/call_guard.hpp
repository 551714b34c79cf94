#pragma once
// While the call window's recorder runs, the front end marks it here so that
// one quit request is held back (see app/handlers.hpp).
#include <atomic>

namespace quilo::app {

std::atomic<bool>& call_recording();

}  // namespace quilo::app

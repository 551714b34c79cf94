#pragma once
// What the final exit stops, in a fixed order: the site-review browser
// session, then every Claude Code run, then every preview. Each area adds its
// stop with one line in its row file, at static initialisation:
//
//   const bool claude_stop_registered = register_exit_stop(ExitStop::claude_runs, claude::stop_all);
//
// `run_exit_stops` runs the registered stops by their place in ExitStop (not
// by registration order), each finished before the next begins. A stop that
// fails or throws does not keep the later ones from running.
#include <functional>

namespace quilo::app {

enum class ExitStop {
  review_browser = 1,  // iterate::shutdown
  claude_runs = 2,     // claude::stop_all
  previews = 3,        // preview::stop_all
};

// Always answers true (so it can initialise a namespace-scope constant).
// Registering a second stop for the same place adds it after the first.
bool register_exit_stop(ExitStop place, std::function<void()> stop);

// Runs every registered stop once, in order; later calls do nothing.
void run_exit_stops();

}  // namespace quilo::app

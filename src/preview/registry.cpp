#include "preview/registry.hpp"

#include "process/group.hpp"

namespace quilo::preview {

Registry& running() {
  // Never destroyed: workers may still touch it while the process exits.
  static Registry* registry = new Registry();
  return *registry;
}

void stop_run(Run& run) {
  run.stop->exchange(true);
  const auto pid = run.pid;
  run.pid.reset();
  if (pid) (void)process::terminate_group(*pid);
}

void finish(const std::string& path) {
  std::lock_guard lock(running().mutex);
  running().runs.erase(path);
}

void stop_all() {
  std::lock_guard lock(running().mutex);
  for (auto& [path, run] : running().runs) stop_run(run);
}

}  // namespace quilo::preview

#pragma once
// The running previews, one per project folder (the path without a trailing
// "/"). An entry lives from preview_start until its worker
// finishes; stopping a run never removes it, so a new start for the same
// path waits for the run's exit event.
#include <sys/types.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quilo::preview {

struct Run {
  // The step process now running; it leads a process group of its own.
  std::optional<pid_t> pid;
  std::shared_ptr<std::atomic<bool>> stop;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Run> runs;
};

Registry& running();

// Sets the stop flag and terminates the current step's whole group (through
// `kill`, waited for; failures ignored). The caller holds running().mutex.
void stop_run(Run& run);

// Removes the entry of `path`; called by the worker just before its exit event.
void finish(const std::string& path);

// The exit stop: stop_run on every entry, which stay in place.
void stop_all();

}  // namespace quilo::preview

#pragma once
// The registries of running streamed and print-mode runs: run id -> the
// tool's process (which leads its own group). An entry is stopped under its
// own lock and leaves the registry under that lock before the process is
// reaped, so a stop never signals a process id the system has reused.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/result.hpp"

namespace quilo::claude {

struct RunEntry {
  explicit RunEntry(pid_t pid) : pid(pid) {}
  const pid_t pid;
  std::mutex mutex;
  bool ended = false;  // guarded by `mutex`
};

class Registry {
 public:
  void insert(std::uint32_t id, std::shared_ptr<RunEntry> entry);
  std::shared_ptr<RunEntry> find(std::uint32_t id) const;
  std::vector<std::shared_ptr<RunEntry>> all() const;
  // Takes the entry out for good; the caller reaps the process afterwards.
  void finish(std::uint32_t id, RunEntry& entry);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<RunEntry>> entries_;
};

Registry& streamed_runs();
Registry& print_runs();
std::uint32_t next_run_id();

// kill_tree on the entry's group unless it has ended (then "la sessione è già
// finita").
Result<void> stop_entry(RunEntry& entry);

}  // namespace quilo::claude

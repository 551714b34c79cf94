/*
 * Tracks runs by id and settles the race between stopping a run and finishing it. finish sets
 * ended and stop_entry tests it under the same entry lock, so a stop either signals before the
 * mark or finds the run ended.
 */
#include "claude/registry.hpp"

#include "claude/runs.hpp"

namespace quilo::claude {

void Registry::insert(std::uint32_t id, std::shared_ptr<RunEntry> entry) {
  std::lock_guard lock(mutex_);
  entries_[id] = std::move(entry);
}

std::shared_ptr<RunEntry> Registry::find(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : found->second;
}

// Returns copies of the pointers, so the caller works without the registry's lock and an entry
// finished meanwhile stays alive.
std::vector<std::shared_ptr<RunEntry>> Registry::all() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<RunEntry>> out;
  for (const auto& [id, entry] : entries_) out.push_back(entry);
  return out;
}

void Registry::finish(std::uint32_t id, RunEntry& entry) {
  // The entry's lock is taken before the registry's; taking them the other way round elsewhere
  // could deadlock.
  std::lock_guard entry_lock(entry.mutex);
  entry.ended = true;
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

// Never destroyed: detached reader threads may still finish a run while the
// process exits.
Registry& streamed_runs() {
  static auto* registry = new Registry;
  return *registry;
}

Registry& print_runs() {
  static auto* registry = new Registry;
  return *registry;
}

std::uint32_t next_run_id() {
  static std::atomic<std::uint32_t> next{1};
  return next.fetch_add(1);
}

Result<void> stop_entry(RunEntry& entry) {
  std::lock_guard lock(entry.mutex);
  if (entry.ended) return fail("la sessione è già finita");
  return kill_tree(static_cast<std::uint32_t>(entry.pid));
}

}  // namespace quilo::claude

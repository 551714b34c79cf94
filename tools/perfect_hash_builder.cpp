/*
 * Searches for a key and a set of displacements that give n paths n different slots, with no slot
 * left over. build_perfect_hash checks the list and then walks through a sequence of keys. For
 * each key try_key hashes the paths, groups them into buckets and looks for one displacement per
 * bucket that sends all its members to free slots.
 */
#include "perfect_hash_builder.hpp"

#include <algorithm>
#include <optional>
#include <set>

namespace quilo::tools {
namespace {

using shell::assets::Displacement;
using shell::assets::PathHashes;

// Five paths per displacement pair on average keeps the search short.
constexpr std::size_t paths_per_bucket = 5;
constexpr int key_attempts = 1000;

std::optional<PerfectHash> try_key(std::uint64_t key, const std::vector<std::string>& paths) {
  const std::size_t n = paths.size();
  // Rounds up, so 11 paths give (11 + 4) / 5 = 3 buckets and a non-empty list always has at least
  // one.
  const std::size_t bucket_count = (n + paths_per_bucket - 1) / paths_per_bucket;
  std::vector<PathHashes> hashes;
  hashes.reserve(n);
  for (const auto& p : paths) hashes.push_back(shell::assets::path_hashes(key, p));

  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> bucket_order(bucket_count);
  for (std::size_t b = 0; b < bucket_count; ++b) bucket_order[b] = b;
  // Big buckets are the hardest to place, so they go first while most slots are free. The stable
  // sort keeps equal sizes in index order, which the repeatable result relies on.
  std::stable_sort(bucket_order.begin(), bucket_order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHash map;
  map.key = key;
  map.displacements.assign(bucket_count, Displacement{0, 0});
  constexpr std::size_t unused = static_cast<std::size_t>(-1);
  map.order.assign(n, unused);

  for (const std::size_t b : bucket_order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    std::vector<std::size_t> slots(members.size());
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        const Displacement d{d1, d2};
        std::set<std::size_t> taken;
        bool fits = true;
        for (std::size_t m = 0; m < members.size() && fits; ++m) {
          const std::size_t slot = shell::assets::slot_of(hashes[members[m]], std::span(&d, 1), n);
          // map.order catches slots held by earlier buckets, and taken catches two members of this
          // bucket meeting. Nothing is stored until all members fit, so a failed pair needs no
          // undoing.
          fits = map.order[slot] == unused && taken.insert(slot).second;
          slots[m] = slot;
        }
        if (!fits) continue;
        map.displacements[b] = d;
        for (std::size_t m = 0; m < members.size(); ++m) map.order[slots[m]] = members[m];
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return map;
}

}  // namespace

Result<PerfectHash> build_perfect_hash(const std::vector<std::string>& paths) {
  if (paths.empty()) return fail("no paths to place");
  if (std::set<std::string>(paths.begin(), paths.end()).size() != paths.size()) {
    return fail("duplicate paths");
  }
  // A fixed sequence of keys keeps the output reproducible.
  std::uint64_t key = 0x51a3'0d5e'c0de'0001ULL;
  for (int attempt = 0; attempt < key_attempts; ++attempt) {
    if (auto map = try_key(key, paths)) return std::move(*map);
    key = key * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  return fail("no key placed every path");
}

}  // namespace quilo::tools

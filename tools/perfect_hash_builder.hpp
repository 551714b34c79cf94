#pragma once
// Chooses the key and displacements of a perfect-hash map so that every path
// lands on a slot of its own under the lookup in src/shell/asset_hash.hpp.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "shell/asset_hash.hpp"

namespace quilo::tools {

struct PerfectHash {
  std::uint64_t key = 0;
  std::vector<shell::assets::Displacement> displacements;
  std::vector<std::size_t> order;  // order[slot] = index of the path stored in that slot
};

// Fails for duplicate paths or an empty list. Deterministic: the same paths give the same map.
Result<PerfectHash> build_perfect_hash(const std::vector<std::string>& paths);

}  // namespace quilo::tools

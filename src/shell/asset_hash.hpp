#pragma once
// The hash behind the embedded-asset maps: SipHash with a chosen number of
// compression and finalisation rounds, and the perfect-hash index that the
// build tool and the run-time lookup must compute identically.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quilo::shell::assets {

struct SipHash128 {
  std::uint64_t h1;  // the first 64-bit half of the output (its first eight bytes, little-endian)
  std::uint64_t h2;
};

// SipHash-c-d over the bytes of `data` keyed with (k0, k1), in its 128-bit form.
SipHash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data);
// The same in its 64-bit form.
std::uint64_t siphash64(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                        std::string_view data);

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The parts of SipHash-1-3-128 keyed (0, key) that place a path.
struct PathHashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};
PathHashes path_hashes(std::uint64_t key, std::string_view path);

// The slot of `hashes` in a map of `entry_count` entries with these
// displacements; both spans must be non-empty.
std::size_t slot_of(const PathHashes& hashes, std::span<const Displacement> displacements,
                    std::size_t entry_count);

}  // namespace quilo::shell::assets

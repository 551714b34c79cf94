/*
 * Computes SipHash with a caller-chosen number of rounds and turns the result into a slot of a
 * perfect-hash map. Both digest widths share one path: the key seeds four words, the message is
 * absorbed in eight-byte blocks, and finalising rounds mix the state before it is folded. The
 * 128-bit digest of a path is cut into three parts, which are then combined with a displacement
 * pair to give the slot.
 */
#include "shell/asset_hash.hpp"

#include <bit>
#include <cstring>

namespace quilo::shell::assets {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }

  void absorb(std::uint64_t m, int c_rounds) {
    v3 ^= m;
    rounds(c_rounds);
    v0 ^= m;
  }

  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Built by shifts, so the result does not depend on the machine's byte order; n must be at most 8,
// and 0 gives 0.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{p[i]} << (8 * i);
  return m;
}

// Absorbs the message and the final length block; the caller finalises.
State compress(int c_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data, bool wide) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  if (wide) s.v1 ^= 0xee;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t full = data.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) s.absorb(load_le(bytes + i, 8), c_rounds);
  // The length modulo 256 fills the top byte and the tail, at most seven bytes, the rest: 11 bytes
  // of data leave 3 here, under a top byte of 11. An empty tail still gets this block.
  const std::uint64_t last =
      (std::uint64_t{data.size() & 0xff} << 56) | load_le(bytes + full, data.size() - full);
  s.absorb(last, c_rounds);
  return s;
}

}  // namespace

SipHash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  State s = compress(c_rounds, k0, k1, data, true);
  s.v2 ^= 0xee;
  s.rounds(d_rounds);
  const std::uint64_t h1 = s.fold();
  // The second half continues from the state that gave h1, so h1 must be folded before this line.
  s.v1 ^= 0xdd;
  s.rounds(d_rounds);
  return {h1, s.fold()};
}

std::uint64_t siphash64(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                        std::string_view data) {
  State s = compress(c_rounds, k0, k1, data, false);
  s.v2 ^= 0xff;
  s.rounds(d_rounds);
  return s.fold();
}

PathHashes path_hashes(std::uint64_t key, std::string_view path) {
  const SipHash128 h = siphash128(1, 3, 0, key, path);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

std::size_t slot_of(const PathHashes& hashes, std::span<const Displacement> displacements,
                    std::size_t entry_count) {
  const Displacement& d = displacements[hashes.g % displacements.size()];
  // Unsigned 32-bit arithmetic wraps, which is the modulo 2^32 the lookup is defined with.
  const std::uint32_t mixed = d.d2 + hashes.f1 * d.d1 + hashes.f2;
  return mixed % entry_count;
}

}  // namespace quilo::shell::assets

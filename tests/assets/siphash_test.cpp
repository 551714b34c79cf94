// SipHash as the asset maps use it, against the published SipHash-2-4 vectors
// and, for the 1-3 form the maps use, against two independent implementations
// on this machine (OpenSSL's SIPHASH MAC with its round parameters, and
// libsodium's 128-bit SipHash-2-4).
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <string>

#include "shell/asset_hash.hpp"

namespace {
using quilo::shell::assets::siphash128;
using quilo::shell::assets::siphash64;

// Starts at p[7] and shifts upward, so p[0] ends in the low byte whatever the host's byte order:
// 01 followed by seven zero bytes gives 1. p must have eight readable bytes.
std::uint64_t le64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The message 00 01 02 ... of length n, as in the reference vectors.
std::string counting(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i);
  return s;
}

// Each half is read as a little-endian word, so byte 00 is the low byte of ref_k0 and 0f the high
// byte of ref_k1.
constexpr std::uint64_t ref_k0 = 0x0706050403020100ULL;  // key 00 01 ... 0f
constexpr std::uint64_t ref_k1 = 0x0f0e0d0c0b0a0908ULL;

TEST(SipHash, PublishedSipHash24Vectors) {
  struct Case {
    std::size_t length;
    std::uint64_t expected;
  };
  // Length 15 is one full 8-byte word plus a tail of seven bytes, the longest tail there is.
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31ULL},  // first entry of the reference vectors
      {1, 0x74f839c593dc67fdULL},
      {15, 0xa129ca6149be45e5ULL},  // the example in the SipHash paper
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siphash64(2, 4, ref_k0, ref_k1, counting(c.length)), c.expected) << "length " << c.length;
  }
}

std::array<unsigned char, 16> openssl_siphash(unsigned c, unsigned d, std::uint64_t k0, std::uint64_t k1,
                                              const std::string& data, std::size_t size) {
  unsigned char key[16];
  // Undoes the little-endian reading: with ref_k0, i = 0 stores 00 and i = 7 stores 07, while k1
  // fills key[8] to key[15].
  for (int i = 0; i < 8; ++i) {
    key[i] = static_cast<unsigned char>(k0 >> (8 * i));
    key[8 + i] = static_cast<unsigned char>(k1 >> (8 * i));
  }
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  // The entries hold the addresses of size, c and d, not copies, so those must live until
  // EVP_MAC_init has read them. The end entry stops OpenSSL's scan.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d),
      OSSL_PARAM_construct_end(),
  };
  // With size 8 only the first half is filled and the rest stays zero, so callers then read just
  // the first eight bytes.
  std::array<unsigned char, 16> out{};
  std::size_t written = 0;
  // EXPECT rather than ASSERT: ASSERT returns without a value, which a function with a result
  // can't do, and the two frees below must still run.
  EXPECT_EQ(EVP_MAC_init(ctx, key, sizeof key, params), 1);
  EXPECT_EQ(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()), 1);
  EXPECT_EQ(EVP_MAC_final(ctx, out.data(), &written, out.size()), 1);
  EXPECT_EQ(written, size);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return out;
}

TEST(SipHash, SipHash13MatchesOpenSsl) {
  const std::uint64_t keys[][2] = {{ref_k0, ref_k1}, {0, 0}, {0, 0x51a30d5ec0de0001ULL}, {0, ~0ULL}};
  for (const auto& k : keys) {
    for (std::size_t n = 0; n <= 40; ++n) {
      // The path prefix has 23 bytes, so n = 2 hashes 25 bytes; failures therefore report
      // data.size(), not n.
      const std::string data = n % 2 ? counting(n) : "/_app/immutable/chunks/" + counting(n);
      const auto wide = openssl_siphash(1, 3, k[0], k[1], data, 16);
      const auto h = siphash128(1, 3, k[0], k[1], data);
      EXPECT_EQ(h.h1, le64(wide.data())) << "length " << data.size();
      EXPECT_EQ(h.h2, le64(wide.data() + 8)) << "length " << data.size();
      // SipHash mixes the output size into its state, so the 8-byte tag is not the first half of
      // the 16-byte one and needs its own run.
      const auto narrow = openssl_siphash(1, 3, k[0], k[1], data, 8);
      EXPECT_EQ(siphash64(1, 3, k[0], k[1], data), le64(narrow.data())) << "length " << data.size();
    }
  }
}

TEST(SipHash, SipHash24WideMatchesLibsodium) {
  // sodium_init gives 1 when the library is already initialised and a negative number only on
  // failure.
  ASSERT_GE(sodium_init(), 0);
  unsigned char key[crypto_shorthash_siphashx24_KEYBYTES];
  // These bytes are the same key as ref_k0 and ref_k1 together.
  for (unsigned i = 0; i < sizeof key; ++i) key[i] = static_cast<unsigned char>(i);
  for (std::size_t n = 0; n <= 64; ++n) {
    const std::string data = counting(n);
    unsigned char out[crypto_shorthash_siphashx24_BYTES];
    crypto_shorthash_siphashx24(out, reinterpret_cast<const unsigned char*>(data.data()), data.size(), key);
    const auto h = siphash128(2, 4, ref_k0, ref_k1, data);
    EXPECT_EQ(h.h1, le64(out)) << "length " << n;
    EXPECT_EQ(h.h2, le64(out + 8)) << "length " << n;
  }
}

}  // namespace

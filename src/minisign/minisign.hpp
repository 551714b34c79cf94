#pragma once
// Minisign signatures (libsodium): the legacy Ed25519 form ("Ed", the key
// signs the data) and the prehashed form ("ED", the key signs the data's
// BLAKE2b-512 digest). Every signature also carries a trusted comment, signed
// together with the data signature by the same key (the global signature).
//
// Texts accepted:
// - public key: the key file ("untrusted comment: ..." line + base64 line) or
//   the base64 line alone; base64 of "Ed" + key id (8) + Ed25519 key (32);
// Either may also be given as the base64 text of the whole file (the form the
// app's release key setting and the update manifest use).
// - signature: the four-line signature file: "untrusted comment: ...",
//   base64 of algorithm (2) + key id (8) + signature (64), "trusted comment: ...",
//   base64 of the global signature (64).
//
// Errors (the user-facing texts):
//   "the public key is not a minisign public key"
//   "the signature is not a minisign signature"
//   "the signature uses an unknown algorithm"
//   "the signature was made with another key"
//   "the signature does not match the data"
//   "the trusted comment's signature does not match"
//   "cannot read <path>: <reason>"        (verify_file)
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quilo::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": signs BLAKE2b-512 of the data
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

Result<PublicKey> parse_public_key(std::string_view text);
Result<Signature> parse_signature(std::string_view text);

// Checks the key id, the data signature and the trusted comment's signature;
// answers the trusted comment.
Result<std::string> verify(const PublicKey& key, const Signature& signature,
                           std::span<const std::uint8_t> data);

// The same for a file, read in pieces (a prehashed signature never needs the
// whole file in memory; a legacy one does).
Result<std::string> verify_file(const PublicKey& key, const Signature& signature,
                                const std::filesystem::path& file);

// Key id as minisign prints it (upper-case hex of the little-endian number).
std::string key_id_text(const KeyId& key_id);

}  // namespace quilo::minisign

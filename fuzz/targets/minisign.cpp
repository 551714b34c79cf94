// Minisign public keys and signatures: parsing anything, and never accepting a
// signature that was not made by the key.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "minisign/minisign.hpp"
#include "split.hpp"

namespace {

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  namespace minisign = quilo::minisign;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto key_text = quilo::fuzz::next_piece(rest);
  const auto signature_text = quilo::fuzz::next_piece(rest);
  const auto signed_data = rest;

  const auto key = minisign::parse_public_key(key_text);
  if (key) {
    // The key written back in its base64 line form reads as the same key.
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key->key_id.data()), key->key_id.size());
    raw.append(reinterpret_cast<const char*>(key->key.data()), key->key.size());
    const auto again = minisign::parse_public_key(base64(raw));
    check(again && again->key_id == key->key_id && again->key == key->key,
          "a parsed key reads back the same");
    check(minisign::key_id_text(key->key_id).size() <= 16, "a key id is at most 16 hex digits");
  } else {
    check(key.error() == "the public key is not a minisign public key", "a refused key says so");
  }
  const auto signature = minisign::parse_signature(signature_text);
  if (signature) {
    check(signature->trusted_comment.find('\n') == std::string::npos, "the trusted comment is one line");
    if (key) {
      const auto verified = minisign::verify(
          *key, *signature, {reinterpret_cast<const std::uint8_t*>(signed_data.data()), signed_data.size()});
      // Forging Ed25519 is out of a fuzzer's reach: a pass means a check is missing.
      check(!verified, "nothing made up verifies");
    }
  }
  return 0;
}

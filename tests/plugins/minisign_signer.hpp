#pragma once
// Makes minisign keys and signatures at test time (libsodium), in the same
// text forms the minisign tool writes, so tests can sign fixtures and then
// spoil exactly one part of a signature.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quilo::testing {

class MinisignSigner {
 public:
  MinisignSigner() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The public key file's text.
  std::string public_key_text() const {
    std::vector<std::uint8_t> blob{'E', 'd'};
    blob.insert(blob.end(), key_id_.begin(), key_id_.end());
    blob.insert(blob.end(), public_key_.begin(), public_key_.end());
    return "untrusted comment: minisign public key\n" + base64(blob) + "\n";
  }

  struct Options {
    bool prehashed = true;
    std::string trusted_comment = "timestamp:1700000000\tfile:package";
    // Spoilers: each breaks one part so a check can be seen to refuse it.
    bool other_key_id = false;
    bool bad_global_signature = false;
  };

  // The signature file's text for `data`.
  std::string sign(std::span<const std::uint8_t> data, const Options& options) const {
    std::array<std::uint8_t, 64> signature{};
    if (options.prehashed) {
      std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key_.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key_.data());
    }
    auto key_id = key_id_;
    if (options.other_key_id) key_id[0] ^= 0xFF;
    std::vector<std::uint8_t> blob{'E', static_cast<std::uint8_t>(options.prehashed ? 'D' : 'd')};
    blob.insert(blob.end(), key_id.begin(), key_id.end());
    blob.insert(blob.end(), signature.begin(), signature.end());

    std::vector<std::uint8_t> global_input(signature.begin(), signature.end());
    global_input.insert(global_input.end(), options.trusted_comment.begin(), options.trusted_comment.end());
    std::vector<std::uint8_t> global(64);
    crypto_sign_detached(global.data(), nullptr, global_input.data(), global_input.size(),
                         secret_key_.data());
    if (options.bad_global_signature) global[10] ^= 0x01;
    return "untrusted comment: signature from test key\n" + base64(blob) +
           "\ntrusted comment: " + options.trusted_comment + "\n" + base64(global) + "\n";
  }

  std::string sign(std::string_view data, const Options& options) const {
    return sign(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), options);
  }

 private:
  static std::string base64(const std::vector<std::uint8_t>& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
  }

  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<std::uint8_t, 8> key_id_{};
};

}  // namespace quilo::testing

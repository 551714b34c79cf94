/*
 * Parses minisign keys and signatures from text and checks data or files against them with
 * libsodium. Parsing unwraps an optional outer base64 layer, splits the text into non-blank lines
 * and copies fixed byte ranges into PublicKey and Signature. Both verify functions compare key ids
 * first, then check the data signature, and leave `finish()` to check the global signature and
 * hand back the trusted comment. A caller gets that comment only when every step has passed.
 */
#include "minisign/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace quilo::minisign {
namespace {

bool sodium_ready() {
  // `sodium_init` gives 0 on success, 1 when already initialised and -1 on failure. The static
  // keeps the first outcome, so a failure is not retried.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Only the line end goes: the trusted comment is signed as it stands, a
// trailing space included.
std::string_view trim_line_end(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Blank lines are dropped, so callers count only lines with content: "a\r\n\n b" gives "a" and "
// b". The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = trim_line_end(text.substr(0, end));
    if (!trim_blanks(line).empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text, std::size_t expected_size) {
  text = trim_blanks(text);
  // The three spare bytes let slightly longer input decode and then fail the length test; anything
  // longer still fails inside libsodium for lack of room.
  std::vector<std::uint8_t> out(expected_size + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, libsodium stops at the first foreign character and still reports
  // success, so the comparison with the text's end is what rejects trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != expected_size) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Rebuilds the message the global signature covers: the 64 signature bytes followed directly by
// the comment, so a 20-byte comment makes 84 bytes. This ties the comment to this one data
// signature, and a comment taken from another file fails.
Result<void> check_global_signature(const PublicKey& key, const Signature& signature) {
  std::vector<std::uint8_t> signed_text(signature.signature.begin(), signature.signature.end());
  signed_text.insert(signed_text.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_text.data(), signed_text.size(),
                                  key.key.data()) != 0) {
    return fail("the trusted comment's signature does not match");
  }
  return {};
}

// A data mismatch is reported before the comment is looked at.
Result<std::string> finish(const PublicKey& key, const Signature& signature, bool data_matches) {
  if (!data_matches) return fail("the signature does not match the data");
  if (auto global = check_global_signature(key, signature); !global) return fail(global.error());
  return signature.trusted_comment;
}

// Runs before any other libsodium call in verification, so it also makes sure that the library has
// started. Comparing ids gives a clearer error than a failed signature would.
Result<void> check_key_id(const PublicKey& key, const Signature& signature) {
  if (!sodium_ready()) return fail("the signature cannot be checked: the crypto library failed to start");
  if (key.key_id != signature.key_id) return fail("the signature was made with another key");
  return {};
}

// `unique_ptr` does not call its deleter on null, so a failed `fopen` never reaches `fclose`.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Settings and manifests carry whole key and signature files as one base64
// text; such a text is unwrapped, anything else is taken as it stands.
std::string unwrap(std::string_view text) {
  auto lines = lines_of(text);
  // More than one line means that the text is already a whole file.
  if (lines.size() != 1 || !sodium_ready()) return std::string(text);
  const auto line = trim_blanks(lines.front());
  // Base64 turns four characters into at most three bytes, so the line's own length is room
  // enough.
  std::string decoded(line.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), line.data(),
                        line.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != line.data() + line.size()) {
    return std::string(text);
  }
  decoded.resize(length);
  // A bare key line is valid base64 too, but decodes to bytes that begin with "Ed"; this test
  // keeps it as given.
  return decoded.starts_with("untrusted comment:") ? decoded : std::string(text);
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view given) {
  // This string must stay alive while `lines` is used, since the lines are views into it.
  auto unwrapped = unwrap(given);
  std::string_view text = unwrapped;
  auto lines = lines_of(text);
  if (!lines.empty() && trim_blanks(lines.front()).starts_with("untrusted comment:"))
    lines.erase(lines.begin());
  if (lines.size() != 1 || !sodium_ready()) return fail("the public key is not a minisign public key");
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the
  // offsets 2 and 10 below.
  auto bytes = decode_base64(lines.front(), 42);
  if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return fail("the public key is not a minisign public key");
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Result<Signature> parse_signature(std::string_view given) {
  auto unwrapped = unwrap(given);
  std::string_view text = unwrapped;
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  auto lines = lines_of(text);
  // The count of four excludes blank lines. The third line must begin with the full prefix, its
  // final space included; nothing after that space gives an empty comment.
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with(trusted_prefix) || !sodium_ready()) {
    return fail("the signature is not a minisign signature");
  }
  // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  auto data = decode_base64(lines[1], 74);
  auto global = decode_base64(lines[3], 64);
  if (!data || !global) return fail("the signature is not a minisign signature");
  Signature signature;
  // The case of the second letter decides what was signed: "Ed" the data itself, "ED" its digest.
  // `verify` and `verify_file` branch on this flag.
  if ((*data)[0] == 'E' && (*data)[1] == 'd') {
    signature.prehashed = false;
  } else if ((*data)[0] == 'E' && (*data)[1] == 'D') {
    signature.prehashed = true;
  } else {
    return fail("the signature uses an unknown algorithm");
  }
  std::copy_n(data->begin() + 2, 8, signature.key_id.begin());
  std::copy_n(data->begin() + 10, 64, signature.signature.begin());
  // Cut after the 17-character prefix and not trimmed, because the global signature covers these
  // exact bytes.
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  std::copy_n(global->begin(), 64, signature.global_signature.begin());
  return signature;
}

Result<std::string> verify(const PublicKey& key, const Signature& signature,
                           std::span<const std::uint8_t> data) {
  if (auto same_key = check_key_id(key, signature); !same_key) return fail(same_key.error());
  bool matches = false;
  if (signature.prehashed) {
    // The digest must be the full 64 bytes and unkeyed, since the signature covers exactly that
    // value.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    matches = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                          key.key.data()) == 0;
  } else {
    matches = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(),
                                          key.key.data()) == 0;
  }
  return finish(key, signature, matches);
}

Result<std::string> verify_file(const PublicKey& key, const Signature& signature,
                                const std::filesystem::path& file) {
  // Checked before the file is opened, so a signature from another key costs no reading.
  if (auto same_key = check_key_id(key, signature); !same_key) return fail(same_key.error());
  std::unique_ptr<std::FILE, FileCloser> input(std::fopen(file.c_str(), "rb"));
  if (!input) return fail("cannot read " + file.string() + ": " + std::strerror(errno));
  std::vector<std::uint8_t> chunk(1 << 20);
  // Ed25519 needs the whole message at once, so the legacy form gathers the file in memory and
  // goes through `verify`.
  if (!signature.prehashed) {
    std::vector<std::uint8_t> whole;
    while (auto got = std::fread(chunk.data(), 1, chunk.size(), input.get())) {
      whole.insert(whole.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    if (std::ferror(input.get())) return fail("cannot read " + file.string() + ": read error");
    return verify(key, signature, whole);
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // Hashing in pieces gives the same digest as one pass. A file of 2.5 MiB takes reads of 1, 1 and
  // 0.5 MiB, then a read of zero ends the loop.
  while (auto got = std::fread(chunk.data(), 1, chunk.size(), input.get())) {
    crypto_generichash_update(&state, chunk.data(), got);
  }
  // `fread` returns zero at the end of the file and on an error alike; without this test a failed
  // read would be reported as a signature mismatch.
  if (std::ferror(input.get())) return fail("cannot read " + file.string() + ": read error");
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  bool matches = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                             key.key.data()) == 0;
  return finish(key, signature, matches);
}

std::string key_id_text(const KeyId& key_id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  // The id is stored with its lowest byte first, so the bytes are walked backwards: 01 02 03 04 05
  // 06 07 08 becomes "0807060504030201". Each byte gives two digits, high half first, so the text
  // has 16 characters with leading zeros kept.
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    text.push_back(digits[*byte >> 4]);
    text.push_back(digits[*byte & 0xF]);
  }
  return text;
}

}  // namespace quilo::minisign

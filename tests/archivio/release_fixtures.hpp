/*
 * Produces, in memory, the inputs that a release would consist of. A ReleaseSigner draws its key
 * pair and key id at construction, and the public-key text and the signatures from one object
 * carry the same id, so they belong together. Both come back as minisign file text, and callers
 * encode that text in base64 once more before handing it to the settings or to verify. Packages
 * are described as a list of TarEntry values, which tar_gz writes in the given order without
 * altering their paths.
 */
#pragma once
// Release fixtures made at test time: a minisign key pair and signatures
// (both algorithms) made with libsodium, and gzip-compressed tar packages
// built with libarchive, entry by entry, including hostile entries.
#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <sys/sysmacros.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace quilo::testing {

// The length reported by libsodium includes a terminating NUL, for example 5 for three input
// bytes. The string is cut by one afterwards, or that NUL would become part of the text.
inline std::string base64(const std::uint8_t* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}
// Takes the length from the view, so raw keys and signatures that contain zero bytes are encoded
// in full.
inline std::string base64(std::string_view text) {
  return base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

class ReleaseSigner {
 public:
  ReleaseSigner() {
    // Must come before any key is made. The call returns 1 when the library is already
    // initialised, so a second signer in the same process is fine and just negative values are
    // failures.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The public-key file's text.
  std::string public_key_file() const {
    // The encoded block is 42 bytes: a 2-byte tag, the 8-byte key id and the 32-byte key. The tag
    // here stays "Ed" whichever way the data is signed later.
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
    raw.append(reinterpret_cast<const char*>(public_key_.data()), public_key_.size());
    return "untrusted comment: minisign public key\n" + base64(raw) + "\n";
  }

  struct Options {
    bool prehashed = true;
    std::string trusted_comment = "timestamp:1765843200\tfile:package.tar.gz";
  };
  // The signature file's text.
  std::string sign(const Bytes& data, Options options) const { return sign(data, options, key_id_); }
  // Kept as an overload because GCC and Clang reject Options{} as a default argument here: the
  // default member values of a nested struct are not usable before the enclosing class is
  // complete.
  std::string sign(const Bytes& data) const { return sign(data, Options{}); }
  // Signs with the real secret key but writes a foreign id into the block, so nothing but the id
  // is wrong.
  std::string sign_with_key_id(const Bytes& data, std::array<std::uint8_t, 8> key_id) const {
    return sign(data, Options{}, key_id);
  }

 private:
  std::string sign(const Bytes& data, const Options& options, std::array<std::uint8_t, 8> key_id) const {
    std::array<std::uint8_t, 64> signature{};
    // The prehashed form signs a 64-byte BLAKE2b hash of the data, the other form signs the data
    // itself. The tag chosen below, "ED" or "Ed", tells the verifier which one to repeat, so the
    // two choices must agree.
    if (options.prehashed) {
      std::array<std::uint8_t, 64> hash{};
      crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), secret_key_.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key_.data());
    }
    std::string raw = options.prehashed ? "ED" : "Ed";
    raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    raw.append(reinterpret_cast<const char*>(signature.data()), signature.size());

    // The second signature covers the 64 raw signature bytes followed by the comment text, without
    // the "trusted comment: " label. This ties the comment to this one signature.
    std::vector<std::uint8_t> global_input(signature.begin(), signature.end());
    global_input.insert(global_input.end(), options.trusted_comment.begin(), options.trusted_comment.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_input.data(), global_input.size(),
                         secret_key_.data());
    return "untrusted comment: signature from minisign secret key\n" + base64(raw) +
           "\ntrusted comment: " + options.trusted_comment + "\n" + base64(global.data(), global.size()) +
           "\n";
  }

  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<std::uint8_t, 8> key_id_{};
};

// One entry of a test package.
struct TarEntry {
  std::string path;
  std::string content;       // regular files
  unsigned mode = 0644;      // permission bits, setuid/setgid included
  unsigned type = AE_IFREG;  // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFCHR, AE_IFIFO
  std::string link;          // symlink target
  std::string hardlink;      // hard-link target (type stays AE_IFREG)
};

inline Bytes tar_gz(const std::vector<TarEntry>& entries) {
  // The memory writer cannot grow its buffer, so the room is reserved up front: 1 MiB, plus the
  // content and 4096 bytes per entry. One entry of 100,000 bytes gives 1,152,672.
  std::size_t capacity = 1 << 20;
  for (const auto& item : entries) capacity += item.content.size() + 4096;
  Bytes out(capacity);
  size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_memory(writer, out.data(), out.size(), &used);
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_filetype(entry, item.type);
    archive_entry_set_perm(entry, item.mode);
    archive_entry_set_mtime(entry, 1700000000, 0);
    if (!item.link.empty()) archive_entry_set_symlink(entry, item.link.c_str());
    if (!item.hardlink.empty()) archive_entry_set_hardlink(entry, item.hardlink.c_str());
    if (item.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    // Folders, links and devices have no body, so their size is set to 0. The size has to be known
    // before the header is written, and the data that follows must match it.
    bool has_data = item.type == AE_IFREG && item.hardlink.empty();
    archive_entry_set_size(entry, has_data ? static_cast<la_int64_t>(item.content.size()) : 0);
    archive_write_header(writer, entry);
    if (has_data) archive_write_data(writer, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressor and the end of the archive, and this still changes the count in
  // used. The buffer may be cut to size only after that.
  archive_write_close(writer);
  archive_write_free(writer);
  out.resize(used);
  return out;
}

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace quilo::testing

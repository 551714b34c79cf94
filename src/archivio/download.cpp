/*
 * Downloads files for the archive and decides whether they may be used. download streams a
 * response to a file or to memory and hashes it on the way, so the data need not be read again.
 * Models go through ensure_model, which fetches to a ".part" name and lets accept_part move the
 * file into place once its digest matches. verify checks bytes in memory against a minisign
 * signature and the build's public key.
 */
#include "archivio/download.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "archivio/build_settings.hpp"
#include "archivio/text.hpp"
#include "common/json.hpp"
#include "minisign/minisign.hpp"

namespace quilo::archivio {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t mebibyte = 1u << 20;

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Two lowercase digits per byte, high half first: 0xAF gives "af".
std::string hex(const unsigned char* bytes, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

// Standard base64 with its padding, then UTF-8.
Result<std::string> decode_text(const std::string& encoded) {
  auto text = trim(encoded);
  // Base64 decodes to fewer bytes than it has characters, so the text's own length is room enough;
  // the real length is set afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // sodium_init returns 1 when the library is already set up, so only a negative value is a
  // failure. Because an end pointer is passed, the decoder stops at the first foreign character
  // without an error, and the comparison with the end of the text catches that.
  if (sodium_init() < 0 ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("Invalid base64");
  }
  out.resize(length);
  if (!valid_utf8(out)) return fail("Invalid UTF-8");
  return out;
}

}  // namespace

// Allows one sixteenth plus 1 MiB above the stated size: 160 MiB gives 160 + 10 + 1 = 171 MiB.
std::uint64_t package_limit(std::uint64_t size) { return size + size / 16 + mebibyte; }

// With a destination the bytes go to that file and body stays empty; without one they collect in
// body. `size` merely feeds the progress figures, while `limit` is what stops an oversized
// transfer. After a failure a partly written file stays on disk.
Result<Downloaded> download(Http& http, const std::string& url, const std::optional<fs::path>& destination,
                            std::uint64_t size, const std::string& what, const shell::ValueChannel& progress,
                            std::optional<std::uint64_t> limit) {
  std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
  EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
  Downloaded out;
  int file = -1;
  std::uint64_t done = 0;
  std::uint64_t last = 0;
  std::uint64_t total = size;
  // The callbacks can only answer true or false, so the reason for stopping is kept in these
  // variables and turned into a message after the stream ends.
  std::optional<long> refused_status;
  std::optional<std::string> failure;
  bool too_large = false;

  auto outcome = http.stream(
      url,
      [&](const Http::Response& response) {
        if (response.status < 200 || response.status > 299) {
          refused_status = response.status;
          return false;
        }
        // A length given by the server replaces the expected size, for progress alone.
        if (response.length) total = *response.length;
        if (destination) {
          // Opened after the status check, so a refused request does not truncate a file that is
          // already there.
          file = ::open(destination->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
          if (file < 0) {
            failure = std::strerror(errno);
            return false;
          }
        }
        return true;
      },
      [&](std::span<const std::uint8_t> part) {
        // Tested before the part is hashed or stored, so no more than the limit is ever kept; a
        // total exactly at the limit passes.
        if (limit && done + part.size() > *limit) {
          too_large = true;
          return false;
        }
        EVP_DigestUpdate(digest.get(), part.data(), part.size());
        if (file >= 0) {
          // write may take fewer bytes than it was given, so the loop goes on from where it
          // stopped, and repeats a call that a signal interrupted.
          for (std::size_t written = 0; written < part.size();) {
            auto n = ::write(file, part.data() + written, part.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
              failure = std::strerror(errno);
              return false;
            }
            written += static_cast<std::size_t>(n);
          }
        } else {
          out.body.insert(out.body.end(), part.begin(), part.end());
        }
        done += part.size();
        // Sends a message after more than 1 MiB of new data, and when the total is reached, rather
        // than for every part.
        if (done - last > mebibyte || done == total) {
          progress.send(Json{{"done", done}, {"total", total}, {"what", what}});
          last = done;
        }
        return true;
      });
  // close can report a write error that came late; an earlier failure keeps its own message.
  if (file >= 0 && ::close(file) != 0 && !failure) failure = std::strerror(errno);

  // The recorded causes come before the stream's own error, which may be no more than the result
  // of a callback returning false.
  if (refused_status) return fail("download " + url + ": " + status_text(*refused_status));
  if (failure) return fail(*failure);
  if (too_large) return fail("download " + url + ": il file è più grande del previsto");
  if (!outcome) return fail("download: " + outcome.error());

  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &length);
  out.sha256 = hex(sum, length);
  return out;
}

// Key and signature are each a whole minisign text wrapped in base64, so both are unwrapped before
// they are parsed. Any step that fails returns its own message, and success means the signature
// matched these exact bytes.
Result<void> verify(const Bytes& bytes, const std::string& signature) {
  auto key_text = decode_text(release_public_key());
  if (!key_text) return fail(key_text.error());
  auto key = minisign::parse_public_key(*key_text);
  if (!key) return fail(key.error());
  auto signature_text = decode_text(signature);
  if (!signature_text) return fail(signature_text.error());
  auto parsed = minisign::parse_signature(*signature_text);
  if (!parsed) return fail(parsed.error());
  if (!minisign::verify(*key, *parsed, bytes)) return fail("la firma del motore non è valida");
  return {};
}

// Compares the size without hashing the file. That is enough for files placed by accept_part,
// whose digest matched before they got their final name.
bool model_present(const fs::path& models, const Model& model) {
  std::error_code error;
  auto path = models / model.file;
  if (!fs::is_regular_file(path, error)) return false;
  auto size = fs::file_size(path, error);
  return !error && size == model.size;
}

Result<void> accept_part(const fs::path& models, const Model& model, const std::string& digest) {
  auto part = models / (model.file + ".part");
  if (equal_ignoring_ascii_case(digest, model.sha256)) {
    std::error_code error;
    // Both names are in the same folder, so the rename replaces the target in one step and no
    // half-written model appears under the final name.
    fs::rename(part, models / model.file, error);
    if (error) return fail(error.message());
    return {};
  }
  // A part with the wrong digest is deleted, and the mismatch is reported whether or not the
  // deletion works.
  std::error_code ignored;
  fs::remove(part, ignored);
  return fail("il modello " + model.file + " non corrisponde");
}

Result<void> ensure_model(Http& http, const fs::path& models, const Model& model, const std::string& what,
                          const shell::ValueChannel& progress) {
  if (model_present(models, model)) return {};
  // The ".part" name must stay the same as in accept_part. A part left by a failed attempt is
  // overwritten from the start, not resumed.
  auto fetched = download(http, model.url, models / (model.file + ".part"), model.size, what, progress);
  if (!fetched) return fail(fetched.error());
  return accept_part(models, model, fetched->sha256);
}

}  // namespace quilo::archivio

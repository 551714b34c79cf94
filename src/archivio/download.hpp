#pragma once
// Fetching release files: packages into memory (then signature-checked),
// models streamed to "<file>.part" and renamed into place when their SHA-256
// matches.
//
// download(http, url, destination, size, what, progress, limit)
//   -> {body (empty when written to a file), lowercase SHA-256 hex}
//   "download: <client text>"            the request failed or broke off
//   "download <url>: <status>"           status outside 200..299; nothing written
//   "download <url>: il file è più grande del previsto"
//                                        more than `limit` bytes arrived
//   the system's text                    the destination cannot be written
//   Progress {"done","total","what"} after each further MiB and when done
//   reaches total (total: the declared length, else `size`).
// verify(bytes, signature)               both texts are base64 of minisign files
//   "Invalid base64" / "Invalid UTF-8"   a text does not decode
//   the minisign parser's text           it does not parse
//   "la firma del motore non è valida"   key id, data or trusted comment fail
// model_present(models, model)           a file of that name and exact size
// accept_part(models, model, digest)     "il modello <file> non corrisponde"
//                                        (the .part is deleted), or the
//                                        rename's system text
// ensure_model(http, models, model, what, progress)
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "archivio/http.hpp"
#include "archivio/manifest.hpp"
#include "common/bytes.hpp"
#include "common/result.hpp"
#include "shell/event_channel.hpp"

namespace quilo::archivio {

struct Downloaded {
  Bytes body;
  std::string sha256;
};

Result<Downloaded> download(Http& http, const std::string& url,
                            const std::optional<std::filesystem::path>& destination, std::uint64_t size,
                            const std::string& what, const shell::ValueChannel& progress,
                            std::optional<std::uint64_t> limit = std::nullopt);

// A package may exceed its manifest size by this much before the download is
// stopped: it is held whole in memory.
std::uint64_t package_limit(std::uint64_t size);

Result<void> verify(const Bytes& bytes, const std::string& signature);
bool model_present(const std::filesystem::path& models, const Model& model);
Result<void> accept_part(const std::filesystem::path& models, const Model& model, const std::string& digest);
Result<void> ensure_model(Http& http, const std::filesystem::path& models, const Model& model,
                          const std::string& what, const shell::ValueChannel& progress);

}  // namespace quilo::archivio

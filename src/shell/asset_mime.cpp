/*
 * Picks a content type by comparing the last extension of the file name with a fixed table and,
 * when that finds nothing, the start of the content with known signatures. A known extension wins
 * even if the content disagrees. Input that matches neither table gets application/octet-stream,
 * so the result is never empty.
 */
#include "shell/asset_mime.hpp"

#include <array>
#include <utility>

namespace quilo::shell::assets {

std::string_view mime_type_for(std::string_view path, std::string_view content) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> by_extension{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
      {".webmanifest", "application/manifest+json"},
  }};
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searching only the last path segment keeps dots in folder names out: "/v1.2/readme" has no
  // extension and goes on to the signatures.
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot);
    for (const auto& [known, type] : by_extension) {
      // The comparison is exact, so ".PNG" is not found here.
      if (known == ext) return type;
    }
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> by_signature{{
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"\xff\xd8\xff", "image/jpeg"},
      {"GIF8", "image/gif"},
      {"wOF2", "font/woff2"},
      {"<!doctype html", "text/html"},
  }};
  for (const auto& [signature, type] : by_signature) {
    // Content shorter than a signature does not match it.
    if (content.starts_with(signature)) return type;
  }
  return "application/octet-stream";
}

}  // namespace quilo::shell::assets

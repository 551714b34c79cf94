#include "shell/assets.hpp"

#include <brotli/decode.h>

#include "app_context.hpp"
#include "percent/percent.hpp"
#include "shell/asset_mime.hpp"
#include "shell/asset_policy.hpp"
#include "shell/asset_table.hpp"

namespace quilo::shell::assets {

std::optional<std::string> decompressed(const AssetTable& table, std::string_view path) {
  const FileEntry* entry = table.files.find(path);
  if (entry == nullptr) return std::nullopt;
  std::string out(entry->size, '\0');
  std::size_t written = out.size();
  const auto status = BrotliDecoderDecompress(entry->compressed.size(),
                                              reinterpret_cast<const std::uint8_t*>(entry->compressed.data()),
                                              &written, reinterpret_cast<std::uint8_t*>(out.data()));
  // A damaged entry (bad stream, or one that does not fill the recorded size) is not served.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || written != entry->size) return std::nullopt;
  return out;
}

std::vector<std::string_view> page_script_hashes(const AssetTable& table, std::string_view page_path) {
  const PageEntry* page = table.pages.find(page_path);
  if (page == nullptr) return {};
  std::vector<std::string_view> hashes(table.script_hashes.begin(), table.script_hashes.end());
  hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  return hashes;
}

namespace {

// The table path that answers a request path: the path itself, then the page
// of that name, then the folder's index page, and last the start page, where
// the front end's router takes over (routes without a page of their own).
std::optional<std::string> resolve(const AssetTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string path = percent::percent_decode(trimmed);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  for (std::string candidate :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if (table.files.find(candidate) != nullptr) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Served> serve_from(const AssetTable& table, std::string_view request_path) {
  std::optional<std::string> path = resolve(table, request_path);
  if (!path) return std::nullopt;
  std::optional<std::string> body = decompressed(table, *path);
  if (!body) return std::nullopt;
  Served served;
  served.mime_type = std::string(mime_type_for(*path, *body));
  if (path->ends_with(".html")) {
    served.policy = complete_policy(app_context::csp_directives, page_script_hashes(table, *path));
  }
  served.body.assign(body->begin(), body->end());
  served.path = std::move(*path);
  return served;
}

std::optional<Served> serve(std::string_view request_path) {
  return serve_from(embedded_table(), request_path);
}

std::string_view bridge_script() { return embedded_table().bridge_script; }

std::string_view opener_script() { return embedded_table().opener_script; }

std::string_view call_bridge_script() { return embedded_table().call_bridge_script; }

}  // namespace quilo::shell::assets

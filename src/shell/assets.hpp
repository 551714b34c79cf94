#pragma once
// The embedded front end: every file of the front end's build, compressed at
// build time, with the script hashes of the security policy. Nothing of the
// front end is read from disk at run time.
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.hpp"

namespace quilo::shell::assets {

// One answer of the app scheme for a request path ("/", "/app", "/_app/...").
struct Served {
  std::string path;       // the table path that answered, e.g. "/app.html"
  Bytes body;             // decompressed
  std::string mime_type;  // e.g. "text/html", "application/javascript"
  std::string policy;     // the completed Content-Security-Policy for pages; empty otherwise
};

// Applies the lookup fallbacks ("/app" -> "/app.html", unknown routes ->
// "/index.html"); nothing when even "/index.html" is missing or an entry is damaged.
std::optional<Served> serve(std::string_view request_path);

// Scripts the shell injects at document start into the app's own top-level
// pages: the IPC bridge (window.__QUILO_IPC__) and the opener's link-click rule.
std::string_view bridge_script();
std::string_view opener_script();

// The bridge the call window gets instead when a Chromium-family browser hosts
// it: commands through the debugging protocol's binding, deliveries through
// the same `__QUILO_IPC__`.
std::string_view call_bridge_script();

}  // namespace quilo::shell::assets

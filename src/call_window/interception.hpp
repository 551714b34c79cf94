#pragma once
// What the controller answers for one request the call page makes (the
// debugging protocol's Fetch.requestPaused), so the page loads nothing the
// app does not serve or its security policy does not allow:
//   - under the call origin: the embedded front end, with the same headers the
//     webview's app pages get (the security policy on pages); an address the
//     front end has no file or page for is answered 404;
//   - a top-level page of any other origin: failed (the window never leaves
//     the app's pages);
//   - anything else: let through when the policy's directive for that kind of
//     request allows the address, failed otherwise (file: included).
// WebSockets and peer connections never reach Fetch: the page's connect-src
// is what limits them.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "common/json.hpp"
#include "shell/assets.hpp"

namespace quilo::call_window {

using Serve = std::function<std::optional<shell::assets::Served>(std::string_view request_path)>;

// One protocol command: "Fetch.fulfillRequest", "Fetch.continueRequest" or
// "Fetch.failRequest", with its parameters.
struct Answer {
  std::string method;
  Json params;
};

// `paused` is the event's params; `top_frame` the call page's main frame id.
Answer answer_request(const Json& paused, std::string_view top_frame, const Serve& serve,
                      std::span<const app_context::CspDirective> directives);

// The path part (from "/", without query or fragment) of an address under the
// call origin; nothing for any other address.
std::optional<std::string> call_path(std::string_view url);

}  // namespace quilo::call_window

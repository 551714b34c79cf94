#pragma once
// Reading one IPC request (`POST ipc://localhost/<percent-encoded command>`)
// and deciding whether its page may call at all. No toolkit types: the scheme
// handler (schemes.cpp) feeds these from the WebKit request.
//
// Errors answered with status 400 before any command runs:
//   "invalid IPC request: <JSON parser's message>"   body is not JSON although the type says so
//   "invalid IPC request: unknown command name"      empty or undecodable command in the path
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/bytes.hpp"
#include "common/json.hpp"
#include "common/repeated_keys.hpp"
#include "common/result.hpp"

namespace quilo::shell::gtk {

// The app's own pages: the origin and the URL prefix of every page it serves.
inline constexpr std::string_view app_origin = "quilo://localhost";
inline constexpr std::string_view app_url_prefix = "quilo://localhost/";

// The command name from the request path ("/plugin%3Aevent%7Clisten" ->
// "plugin:event|listen"); fails on an empty name or bad escapes.
Result<std::string> command_name(std::string_view path);

// JSON arguments when the content type is application/json (an empty body is
// an empty object); raw bytes for any other type. `repeated`, when given,
// receives the paths of members given twice in one object.
Result<std::variant<Json, Bytes>> read_payload(std::string_view content_type, Bytes body,
                                               std::vector<JsonPath>* repeated = nullptr);

// Whether a call comes from the top-level document of an app page: the
// webview shows a quilo://localhost page, the request's Origin is the app's
// origin, and its Referer is a page of the app at the same path as the
// webview's document (a frame has its own document, so its Referer differs;
// a foreign page has a foreign Origin).
bool from_app_page(std::string_view view_uri, std::optional<std::string_view> origin,
                   std::optional<std::string_view> referer);

}  // namespace quilo::shell::gtk

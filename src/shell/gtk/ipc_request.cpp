/*
 * Turns the raw parts of an IPC request into a command name and arguments, and compares the page
 * addresses that decide whether the caller is an app page. The functions keep no state and report
 * bad input through their return value.
 */
#include "shell/gtk/ipc_request.hpp"

#include <glib.h>

#include "shell/gtk/gobject.hpp"

namespace quilo::shell::gtk {

namespace {

// The path of an app page URL, without query and fragment; nothing for any
// other URL.
std::optional<std::string_view> app_page_path(std::string_view url) {
  if (!url.starts_with(app_url_prefix)) return std::nullopt;
  std::string_view rest = url.substr(app_url_prefix.size() - 1);
  return rest.substr(0, rest.find_first_of("?#"));
}

std::string_view media_type(std::string_view content_type) {
  // Drops parameters: "application/json; charset=utf-8" becomes "application/json".
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return type;
}

}  // namespace

Result<std::string> command_name(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return fail("invalid IPC request: unknown command name");
  const std::string escaped(path);
  // GLib answers null for a malformed escape or an escaped NUL, which the next check turns into
  // the same error as an empty name.
  GCharPtr name(g_uri_unescape_string(escaped.c_str(), nullptr));
  if (!name || name.str().empty()) return fail("invalid IPC request: unknown command name");
  return name.str();
}

Result<std::variant<Json, Bytes>> read_payload(std::string_view content_type, Bytes body,
                                               std::vector<JsonPath>* repeated) {
  const std::string_view type = media_type(content_type);
  if (!g_ascii_strcasecmp(std::string(type).c_str(), "application/json")) {
    // This return, like the one for raw bytes, leaves `repeated` untouched.
    if (body.empty()) return Json::object();
    auto parsed =
        parse_noting_repeats(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!parsed) return fail("invalid IPC request: the body is not valid JSON");
    if (repeated != nullptr) *repeated = std::move(parsed->repeated);
    return std::move(parsed->value);
  }
  return body;
}

bool from_app_page(std::string_view view_uri, std::optional<std::string_view> origin,
                   std::optional<std::string_view> referer) {
  // A missing Origin or Referer counts as a refusal.
  if (!origin || *origin != app_origin || !referer) return false;
  auto view_path = app_page_path(view_uri);
  auto referer_path = app_page_path(*referer);
  // Only paths are compared, so a query or fragment on either address makes no difference.
  return view_path && referer_path && *view_path == *referer_path;
}

}  // namespace quilo::shell::gtk

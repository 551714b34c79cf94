/*
 * Decides what happens to a request the browser has paused, and returns the protocol command that
 * says so without sending it. Requests to the call origin are answered from `serve` and do not
 * reach the network; others continue only if the policy directives allow them. Each path through
 * answer_request() yields a command, because a paused request hangs until it gets one.
 */
#include "call_window/interception.hpp"

#include "browser/call_browser.hpp"
#include "call_window/base64.hpp"
#include "call_window/policy_match.hpp"

namespace quilo::call_window {

namespace {

std::string text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json header(std::string_view name, std::string_view value) {
  return Json{{"name", std::string(name)}, {"value", std::string(value)}};
}

Answer fulfil(const std::string& id, int status, Json headers, std::string_view body) {
  return {"Fetch.fulfillRequest", Json{{"body", to_base64(body)},
                                       {"requestId", id},
                                       {"responseCode", status},
                                       {"responseHeaders", std::move(headers)}}};
}

Answer refuse(const std::string& id) {
  return {"Fetch.failRequest", Json{{"errorReason", "BlockedByClient"}, {"requestId", id}}};
}

// Whether the served file is the one the path names, not the start page the
// asset lookup falls back to for routes without a page of their own.
bool names_served_file(std::string_view path, std::string_view served) {
  // If "/missing" is served as "/index.html", this gives false and the request gets a 404.
  if (served != "/index.html") return true;
  return path == "/" || path == "/index" || path == "/index.html";
}

}  // namespace

// Gives the path under the call origin, or nothing for a URL elsewhere, which is how
// answer_request() chooses its branch.
std::optional<std::string> call_path(std::string_view url) {
  const std::string_view origin = browser::call_origin;
  if (!url.starts_with(origin)) return std::nullopt;
  std::string_view rest = url.substr(origin.size());
  if (rest.empty()) return std::string("/");
  // The prefix alone proves nothing: a '.' or ':' after it would mean a longer host name or a
  // port, thus another origin.
  if (rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  // "/call?id=1" becomes "/call", and a bare "?id=1" becomes "/".
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

Answer answer_request(const Json& paused, std::string_view top_frame, const Serve& serve,
                      std::span<const app_context::CspDirective> directives) {
  const std::string id = text_of(paused, "requestId");
  const Json request = paused.is_object() ? paused.value("request", Json::object()) : Json::object();
  const std::string url = text_of(request, "url");
  const std::string type = text_of(paused, "resourceType");

  if (auto path = call_path(url)) {
    std::optional<shell::assets::Served> served;
    // Without a `serve` function, `served` stays empty and each path gets the 404.
    if (serve) served = serve(*path);
    if (!served || !names_served_file(*path, served->path)) {
      return fulfil(id, 404, Json::array({header("Content-Type", "text/plain; charset=utf-8")}), "not found");
    }
    Json headers = Json::array({header("Access-Control-Allow-Origin", browser::call_origin),
                                header("Content-Type", served->mime_type)});
    if (!served->policy.empty()) headers.push_back(header("Content-Security-Policy", served->policy));
    const std::string_view body(reinterpret_cast<const char*>(served->body.data()), served->body.size());
    return fulfil(id, 200, std::move(headers), body);
  }
  // Comes before the policy check, so the top frame cannot leave the call origin even for an
  // address the directives list. Documents of inner frames go on to that check.
  if (type == "Document" && text_of(paused, "frameId") == top_frame) return refuse(id);
  // The resource type picks the directive that the URL is measured against.
  if (policy_allows(directives, directive_for(type), url)) {
    return {"Fetch.continueRequest", Json{{"requestId", id}}};
  }
  return refuse(id);
}

}  // namespace quilo::call_window

/*
 * Works out where a redirected request goes next and what it may carry. next_hop puts the target
 * through normalised_url, tests the result against the scope, then copies the current request and
 * strips headers in two steps: once for a dropped body, once for a change of origin. Nothing is
 * stored between calls, so the returned Hop carries the method, headers and body flag on to the
 * next redirect.
 */
#include "shell/plugins/http_redirect.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>

#include "common/owned.hpp"
#include "shell/plugins/capabilities.hpp"

namespace quilo::shell {

namespace {

bool body_header(std::string_view name) {
  constexpr std::array names{"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"};
  return std::ranges::any_of(names, [&](std::string_view known) { return same_header_name(name, known); });
}

// scheme://host:port, the port spelled out, from a normalised URL.
std::string origin(const std::string& url) {
  Owned<CURLU, curl_url_cleanup> parsed(curl_url());
  // A URL that curl cannot parse is compared by its full text.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  std::string out;
  // The default-port flag fills in a port the URL leaves out: https on host "a" gives
  // "https|a|443|" with or without ":443".
  for (auto [part, flags] : {std::pair{CURLUPART_SCHEME, 0u}, std::pair{CURLUPART_HOST, 0u},
                             std::pair{CURLUPART_PORT, static_cast<unsigned>(CURLU_DEFAULT_PORT)}}) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), part, &text, flags) == CURLUE_OK) {
      Owned<char, curl_free> owned(text);
      out += text;
    }
    out += '|';
  }
  return out;
}

}  // namespace

Result<std::string> normalised_url(const std::string& text) {
  Owned<CURLU, curl_url_cleanup> url(curl_url());
  // A fresh handle has no base URL, so a relative target such as "/next" fails here.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return fail("invalid url " + text);
  }
  // Host names are case-insensitive; the scope's patterns are lower case.
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    Owned<char, curl_free> owned_host(host);
    std::string lowered(host);
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    curl_url_set(url.get(), CURLUPART_HOST, lowered.c_str(), 0);
  }
  char* full = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &full, 0) != CURLUE_OK) return fail("invalid url " + text);
  Owned<char, curl_free> owned(full);
  return std::string(full);
}

bool same_header_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<Hop> next_hop(const Hop& current, long status, const std::string& location,
                     const std::vector<std::string>& scope) {
  auto url = normalised_url(location);
  if (!url) return fail(url.error());
  // The test runs on the normalised text, the same string the next request will use.
  if (!url_in_scope(*url, scope)) return fail("url not allowed on the configured scope: " + *url);

  Hop next{current.method, *url, current.headers, current.sends_body};
  // A POST answered with 302 becomes a GET, while a PUT keeps its method and body; on 303 the PUT
  // becomes a GET too.
  const bool to_get = ((status == 301 || status == 302) && current.method == "POST") ||
                      (status == 303 && current.method != "GET" && current.method != "HEAD");
  if (to_get) {
    next.method = "GET";
    next.sends_body = false;
    std::erase_if(next.headers, [](const auto& header) { return body_header(header.first); });
  }
  if (origin(current.url) != origin(next.url)) {
    // sends_body starts out true even for a GET, so the method is tested as well.
    const bool keeps_type = next.sends_body && next.method != "GET" && next.method != "HEAD";
    std::erase_if(next.headers, [&](const auto& header) {
      return !(keeps_type && same_header_name(header.first, "Content-Type"));
    });
  }
  return next;
}

}  // namespace quilo::shell

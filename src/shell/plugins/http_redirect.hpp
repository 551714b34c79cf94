#pragma once
// Redirects of the HTTP plug-in, followed by hand so that every hop passes the
// same scope test as the first URL.
//
// normalised_url(text): the URL as curl will fetch it (host in lower case),
//   "invalid url <text>" when curl cannot read it.
// next_hop(current, status, location, scope): the request to send after a
//   response with `status` whose Location resolved (against the current URL)
//   to `location`:
//   - 301 and 302 turn a POST into a GET without a body, 303 turns anything
//     but GET and HEAD into a GET without a body; 307 and 308 keep the
//     method and the body. A dropped body takes its own headers with it
//     (Content-Type, Content-Encoding, Content-Language, Content-Location).
//   - A change of origin (scheme, host or port) drops the headers the page
//     set, as curl does for Authorization; only Content-Type stays beside a
//     body that is sent again.
//   Errors: "url not allowed on the configured scope: <url>" for a hop outside
//   `scope`; "invalid url <url>".
// same_header_name(a, b): header names compared without case.
// followed_redirect(status): whether the plug-in follows a response with it.
// max_redirects: hops followed before the request fails.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace quilo::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Hop {
  std::string method;
  std::string url;
  HeaderList headers;
  bool sends_body = true;  // false once a redirect has dropped the body
};

inline constexpr int max_redirects = 20;

Result<std::string> normalised_url(const std::string& text);

bool same_header_name(std::string_view a, std::string_view b);

bool followed_redirect(long status);

Result<Hop> next_hop(const Hop& current, long status, const std::string& location,
                     const std::vector<std::string>& scope);

}  // namespace quilo::shell

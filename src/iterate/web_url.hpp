#pragma once
// Which page addresses a review may open, and which requests the page-event
// filter watches. Addresses are read as the URL Standard reads an absolute URL
// (no base) for what these rules look at: the scheme and the host as the
// parser writes it (lower case, percent-decoded, IPv4 shorthands such as
// 127.1 or 0x7f.0.0.1 turned into dotted form, IPv6 compressed as in [::1]).
//
// Hosts with non-ASCII letters are not IDNA-mapped: they count as valid
// domains that are never this computer.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quilo::iterate {

struct ParsedAddress {
  std::string scheme;               // lower case, without ':'
  std::optional<std::string> host;  // serialised; none for addresses like "about:blank"
};

// None when the text does not parse as an absolute URL.
std::optional<ParsedAddress> parse_address(std::string_view text);

// Admits "https" addresses, and "http" ones whose host is "localhost",
// "127.0.0.1" or "[::1]". Errors:
//   "Not a web address: <text quoted>"  (does not parse)
//   "Only https pages open for a review, or http on this computer (localhost), not <text quoted>"
Result<void> web_url(std::string_view text);

// True when the text parses and its scheme is "http" or "https".
bool watched_host(std::string_view text);

}  // namespace quilo::iterate

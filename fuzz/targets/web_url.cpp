// The page-address check: only https, or http on this computer, is admitted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "iterate/web_url.hpp"

// Gives one text to the address parser, the admission check and the watched-host test, then holds
// their answers against each other. Parsing is wider than admission: a parsed address may still be
// refused, but an admitted one must have parsed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = quilo::iterate::parse_address(text);
  const auto admitted = quilo::iterate::web_url(text);
  if (parsed) {
    for (char c : parsed->scheme) check(!(c >= 'A' && c <= 'Z'), "the scheme is lower case");
    // Special schemes lower-case their hosts; others keep an opaque host as written.
    const bool special = parsed->scheme == "http" || parsed->scheme == "https";
    // The host is optional, so it is tested before it is dereferenced.
    if (special && parsed->host) {
      for (char c : *parsed->host) check(!(c >= 'A' && c <= 'Z'), "an http(s) host is lower case");
    }
    check(quilo::iterate::watched_host(text) == (parsed->scheme == "http" || parsed->scheme == "https"),
          "watched exactly when http(s)");
  }
  if (admitted) {
    check(parsed.has_value(), "an admitted address parses");
    // The comparisons below dereference the host, so its presence is checked first.
    check(parsed->host.has_value(), "an admitted address has a host");
    const bool https = parsed->scheme == "https";
    const bool local_http =
        parsed->scheme == "http" &&
        (*parsed->host == "localhost" || *parsed->host == "127.0.0.1" || *parsed->host == "[::1]");
    check(https || local_http, "only https, or http on this computer, is admitted");
  } else {
    const auto& error = admitted.error();
    // The expected text depends on how far the address got: one that parsed is refused for its
    // kind, one that did not is no web address at all.
    check(error.starts_with(parsed ? "Only https pages open for a review" : "Not a web address: "),
          "a refusal says why");
  }
  return 0;
}

/*
 * Splits the requested address and the policy's sources into scheme, host and port with the same
 * parse(), then compares the parts. policy_allows() picks one directive, walks its space-separated
 * sources and stops at the first match; an address that cannot be parsed or a policy without a
 * usable directive gives false. directive_for() supplies the directive name from a request's
 * resource type.
 */
#include "call_window/policy_match.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace quilo::call_window {

namespace {

struct Address {
  std::string scheme;  // lower case, without ':'
  std::string host;    // lower case
  std::string port;    // explicit port, or the scheme's default, or empty
};

std::string lower(std::string_view text) {
  std::string out(text);
  // Only ASCII letters change ('A' is 65, plus 32 is 'a'), so the result does not depend on the
  // locale.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

std::string default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  return {};
}

// scheme ":" ["//" [userinfo "@"] host [":" port]] ...
std::optional<Address> parse(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Address address;
  address.scheme = lower(text.substr(0, colon));
  if (address.scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") != std::string::npos)
    return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  // An address such as "blob:..." or "data:..." ends here with empty host and port, so only a
  // scheme source can match it.
  if (!rest.starts_with("//")) return address;
  rest.remove_prefix(2);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view port;
  // A colon with a ']' after it lies inside an IPv6 literal: "[::1]" has no explicit port,
  // "[::1]:8080" has port 8080.
  if (auto port_colon = rest.rfind(':');
      port_colon != std::string_view::npos && rest.find(']', port_colon) == std::string_view::npos) {
    port = rest.substr(port_colon + 1);
    rest = rest.substr(0, port_colon);
  }
  address.host = lower(rest);
  address.port = port.empty() ? default_port(address.scheme) : std::string(port);
  return address;
}

bool host_matches(std::string_view pattern, std::string_view host) {
  if (pattern.starts_with("*.")) {
    const auto suffix = pattern.substr(1);  // ".quilo.app"
    // The suffix keeps its dot, so "api.quilo.app" matches while "quilo.app" and "notquilo.app" do
    // not.
    return host.size() > suffix.size() && host.ends_with(suffix);
  }
  return pattern == host;
}

bool source_matches(std::string_view source, const Address& address) {
  if (source.empty() || source.front() == '\'') return false;
  const auto wanted = parse(source);
  if (!wanted) return false;
  if (source.find("://") == std::string_view::npos) return wanted->scheme == address.scheme;  // "https:"
  if (address.host.empty() || wanted->scheme != address.scheme) return false;
  if (wanted->port == "*") return host_matches(wanted->host, address.host);
  return wanted->port == address.port && host_matches(wanted->host, address.host);
}

}  // namespace

std::string_view directive_for(std::string_view resource_type) {
  if (resource_type == "Document") return "frame-src";
  if (resource_type == "Stylesheet") return "style-src";
  if (resource_type == "Image") return "img-src";
  if (resource_type == "Media") return "media-src";
  if (resource_type == "Font") return "font-src";
  if (resource_type == "Script") return "script-src";
  if (resource_type == "XHR" || resource_type == "Fetch" || resource_type == "EventSource" ||
      resource_type == "WebSocket" || resource_type == "Ping" || resource_type == "CSPViolationReport")
    return "connect-src";
  return "default-src";
}

bool policy_allows(std::span<const app_context::CspDirective> directives, std::string_view directive,
                   std::string_view url) {
  const auto address = parse(url);
  if (!address) return false;
  const app_context::CspDirective* found = nullptr;
  for (const auto& entry : directives) {
    if (entry.name == directive) found = &entry;
  }
  // default-src is consulted only when the named directive is absent; a directive that is present
  // with no sources allows nothing.
  if (found == nullptr) {
    for (const auto& entry : directives) {
      if (entry.name == "default-src") found = &entry;
    }
  }
  if (found == nullptr) return false;
  std::string_view sources = found->sources;
  while (!sources.empty()) {
    const auto space = sources.find(' ');
    // For the last source `space` is npos and substr takes the whole rest. A doubled space yields
    // an empty source, which source_matches() refuses.
    if (source_matches(sources.substr(0, space), *address)) return true;
    if (space == std::string_view::npos) break;
    sources.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace quilo::call_window

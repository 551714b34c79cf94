/*
 * Decides which address a sign-in window may open with and which navigations it may follow.
 * check_url prepares the text, takes its scheme through scheme_of and, for schemes that need a
 * host, tests host and port before it insists on https, so a malformed http address reports its
 * parse error first. judge uses scheme_of on the target as given. No state is kept between calls.
 */
#include "signin/navigation.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quilo::signin {

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The URL standard's preparation: no C0 control or space at either end, no
// tab or line break anywhere.
std::string prepared(std::string_view text) {
  // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would be
  // stripped like controls.
  const auto edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && edge(text.front())) text.remove_prefix(1);
  while (!text.empty() && edge(text.back())) text.remove_suffix(1);
  std::string out;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

bool special(std::string_view scheme) {
  static constexpr std::array<std::string_view, 5> schemes = {"http", "https", "ws", "wss", "ftp"};
  return std::ranges::find(schemes, scheme) != schemes.end();
}

bool forbidden_in_domain(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  static constexpr std::string_view forbidden = "#%/:<>?@[\\]^|";
  return forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two hex digits must follow. A lone "%" is copied as it stands, and forbidden_in_domain then
    // refuses it.
    if (text[i] == '%' && i + 2 < text.size() && ascii_hex(text[i + 1]) && ascii_hex(text[i + 2])) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

Result<void> check_authority(std::string_view rest) {
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("invalid IPv6 address");
    const std::string_view address = authority.substr(1, close - 1);
    const bool valid = !address.empty() && std::ranges::all_of(address, [](char c) {
      return ascii_hex(c) || c == ':' || c == '.';
    });
    if (!valid) return fail("invalid IPv6 address");
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return fail("invalid IPv6 address");
    if (!after.empty()) port = after.substr(1);
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    // Splitting at the last colon leaves earlier ones in the host, where they are forbidden:
    // "a:b:80" gives the host "a:b" and the domain error.
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return fail("empty host");
  if (!std::ranges::all_of(port, ascii_digit)) return fail("invalid port number");
  if (!port.empty()) {
    // Leading zeros do not count: "00443" becomes "443", and "000" becomes empty because npos is
    // capped to the size. The length test comes first, as std::stoul throws on a number too long
    // for it.
    const auto digits = port.substr(std::min(port.find_first_not_of('0'), port.size()));
    if (digits.size() > 5 || (!digits.empty() && std::stoul(std::string(digits)) > 65535)) {
      return fail("invalid port number");
    }
  }
  if (!host.starts_with('[')) {
    // Decoding comes first, so "a%2Fb" is refused for the "/" it stands for.
    for (unsigned char c : percent_decoded(host)) {
      if (forbidden_in_domain(c)) return fail("invalid domain character");
    }
  }
  return {};
}

}  // namespace

std::string_view scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !ascii_alpha(url.front())) return {};
  const std::string_view scheme = url.substr(0, colon);
  const bool valid = std::ranges::all_of(
      scheme, [](char c) { return ascii_alpha(c) || ascii_digit(c) || c == '+' || c == '-' || c == '.'; });
  return valid ? scheme : std::string_view();
}

Result<void> check_url(std::string_view text) {
  const std::string url = prepared(text);
  const std::string_view raw_scheme = scheme_of(url);
  if (raw_scheme.empty()) return fail("relative URL without a base");
  // Lowered in a copy, so "HTTPS:" passes too; the length stays the same and still gives the
  // offset of the text after the colon.
  std::string scheme(raw_scheme);
  std::ranges::transform(scheme, scheme.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (special(scheme)) {
    if (auto authority = check_authority(std::string_view(url).substr(scheme.size() + 1)); !authority) {
      return authority;
    }
  }
  if (scheme != "https") return fail("Not a web address: " + std::string(text));
  return {};
}

Verdict judge(std::string_view target_url, std::string_view callback_scheme, NavigationKind kind) {
  const std::string_view scheme = scheme_of(target_url);
  // Comes before the switch so that a callback counts in every kind of navigation. The empty test
  // keeps a target without a scheme from matching an empty callback scheme.
  if (!scheme.empty() && scheme == callback_scheme) return Verdict::callback;
  switch (kind) {
    case NavigationKind::top_level:
      return scheme == "https" ? Verdict::allow : Verdict::block;
    case NavigationKind::subframe:
      return scheme == "https" || target_url == "about:blank" || target_url == "about:srcdoc"
                 ? Verdict::allow
                 : Verdict::block;
    case NavigationKind::new_window:
      return Verdict::block;
  }
  return Verdict::block;
}

}  // namespace quilo::signin

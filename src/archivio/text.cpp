/*
 * Provides the archive's string helpers. White space and UTF-8 handling are delegated, random
 * bytes come from OpenSSL, and the ASCII rules are spelled out by hand so that the locale has no
 * influence.
 */
#include "archivio/text.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "anon/white_space.hpp"
#include "percent/utf8.hpp"

namespace quilo::archivio {

std::string trim(std::string_view text) { return anon::trim_white_space(text); }

// The lossy conversion replaces malformed bytes, so its output equals the input only when nothing
// had to be replaced.
bool valid_utf8(std::string_view bytes) { return percent::to_utf8_lossy(bytes) == bytes; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  // An empty `what` matches at every position without moving `from` forward, so the loop would not
  // end.
  if (what.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
    out.append(text.substr(from, at - from));
    out.append(with);
    // The search goes on behind the match in the original text, so inserted text is not searched
    // again: "aaa" with "aa" replaced by "a" gives "aa".
    from = at + what.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  // Without secure randomness there is no safe token or name: stop here.
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) std::abort();
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : random) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

bool valid_document_id(std::string_view id) {
  return !id.empty() && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace quilo::archivio

/*
 * Looks for a local server address in one output line, working on decoded code points so that
 * Unicode white space can end the address. Escape sequences go first, because colour codes may sit
 * inside or right after it.
 */
#include "preview/local_url.hpp"

#include <array>

#include "percent/utf8.hpp"

namespace quilo::preview {

namespace {

bool ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// The Unicode White_Space property.
bool white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Drops everything from ESC through the next ASCII letter, so "\x1b[32mhttp" becomes "http". A
// sequence that never reaches a letter swallows the rest of the line.
std::u32string without_escapes(std::u32string_view text) {
  std::u32string clean;
  bool in_sequence = false;
  for (char32_t c : text) {
    if (in_sequence) {
      if (ascii_letter(c)) in_sequence = false;
      continue;
    }
    if (c == 0x1B) {
      in_sequence = true;
      continue;
    }
    clean.push_back(c);
  }
  return clean;
}

}  // namespace

std::optional<std::string> local_url(std::string_view line) {
  const std::u32string clean = without_escapes(percent::decode_code_points(line));
  static constexpr std::array<std::u32string_view, 3> prefixes = {U"http://localhost:", U"http://127.0.0.1:",
                                                                  U"http://[::1]:"};
  for (auto prefix : prefixes) {
    const auto start = clean.find(prefix);
    if (start == std::u32string::npos) continue;
    std::size_t end = start;
    while (end < clean.size()) {
      const char32_t c = clean[end];
      if (white_space(c) || c == U'"' || c == U'\'' || c == U')') break;
      ++end;
    }
    while (end > start && (clean[end - 1] == U'.' || clean[end - 1] == U',')) --end;
    return percent::encode_code_points(std::u32string_view(clean).substr(start, end - start));
  }
  return std::nullopt;
}

}  // namespace quilo::preview

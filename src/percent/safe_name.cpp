/*
 * Rewrites a name as code points in a fixed order: decode, replace, clean the front, shorten,
 * clean the end, then test for reserved device names. Later steps rely on earlier ones, and the
 * device test must see the name in its final form. Working on code points rather than bytes keeps
 * the length limit from cutting through a UTF-8 sequence.
 */
#include "percent/safe_name.hpp"

#include <array>
#include <cstddef>

#include "percent/utf8.hpp"

namespace quilo::percent {

namespace {

constexpr std::size_t max_length = 200;

bool forbidden(char32_t c) {
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

// The Unicode White_Space property.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

void trim_end(std::u32string& s) {
  while (!s.empty() && white_space(s.back())) s.pop_back();
}

void trim_start(std::u32string& s) {
  std::size_t n = 0;
  while (n < s.size() && white_space(s[n])) ++n;
  s.erase(0, n);
}

char32_t ascii_upper(char32_t c) { return (c >= U'a' && c <= U'z') ? c - 32 : c; }

bool reserved_device(std::u32string base) {
  trim_end(base);
  for (char32_t& c : base) c = ascii_upper(c);
  static const std::array<std::u32string_view, 6> whole = {U"CON", U"PRN",    U"AUX",
                                                           U"NUL", U"CONIN$", U"CONOUT$"};
  for (const auto name : whole) {
    if (base == name) return true;
  }
  // The size check also keeps the three-character view and base[3] in range; "COM10" has five
  // characters and is not reserved.
  if (base.size() != 4) return false;
  const std::u32string_view prefix(base.data(), 3);
  const char32_t digit = base[3];
  const bool numbered =
      (digit >= U'1' && digit <= U'9') || digit == U'\u00B9' || digit == U'\u00B2' || digit == U'\u00B3';
  return numbered && (prefix == U"COM" || prefix == U"LPT");
}

}  // namespace

std::string safe_name(std::string_view name) {
  std::u32string s = decode_code_points(name);
  // Done before trimming, so a leading tab turns into "_" and stays, while a leading space is
  // trimmed away.
  for (char32_t& c : s) {
    if (forbidden(c)) c = U'_';
  }
  // Repeated until stable so that no dot or blank can lead the result
  // (".\u3000.x" would otherwise keep its second dot).
  for (std::size_t before = s.size() + 1; before != s.size();) {
    before = s.size();
    trim_start(s);
    trim_end(s);
    std::size_t dots = 0;
    while (dots < s.size() && s[dots] == U'.') ++dots;
    s.erase(0, dots);
  }
  if (s.size() > max_length) s.resize(max_length);
  // Trailing dots and blanks of any kind go too: a dot taken off can uncover one.
  while (!s.empty() && (s.back() == U'.' || white_space(s.back()))) s.pop_back();
  if (s.empty()) return "file";
  // Taken after shortening: "CON", 197 spaces and "x" is cut to 200 code points, then trimmed to
  // "CON", and only then matches. Without a dot, find gives npos and substr takes the whole name.
  const std::u32string base = s.substr(0, s.find(U'.'));
  if (reserved_device(base)) s.insert(s.begin(), U'_');
  return encode_code_points(s);
}

}  // namespace quilo::percent

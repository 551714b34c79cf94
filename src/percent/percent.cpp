/*
 * Undoes percent-encoding in one pass over the bytes and only then hands the result to
 * to_utf8_lossy, so that several escapes forming one character are joined before UTF-8 is checked.
 */
#include "percent/percent.hpp"

#include <optional>

#include "percent/utf8.hpp"

namespace quilo::percent {

namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Both digits must exist, so "%4" at the end is copied as it is; "%C3" gives 12 << 4 | 3 =
    // 0xC3.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        bytes += static_cast<char>((*high << 4) | *low);
        i += 3;
        continue;
      }
    }
    bytes += text[i];
    ++i;
  }
  return to_utf8_lossy(bytes);
}

}  // namespace quilo::percent

/*
 * Reads port and path from the port file's text. Each line is trimmed first, so CRLF endings are
 * accepted, and one invalid value empties the whole result.
 */
#include "browser/port_file.hpp"

namespace quilo::browser {

namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::uint16_t> port_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so the 32-bit `value` can't wrap: 6553 followed by 6 gives 65536
    // and is refused.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<PortFile> parse_port_file(std::string_view text) {
  const auto first_end = text.find('\n');
  // A port line without its newline is refused, so a half-written "92" of "9222" isn't taken for
  // the port.
  if (first_end == std::string_view::npos) return std::nullopt;
  const auto port = port_number(trim(text.substr(0, first_end)));
  if (!port) return std::nullopt;
  const std::string_view rest = text.substr(first_end + 1);
  const auto path = trim(rest.substr(0, rest.find('\n')));
  if (!path.starts_with("/devtools/browser/")) return std::nullopt;
  return PortFile{*port, std::string(path)};
}

}  // namespace quilo::browser

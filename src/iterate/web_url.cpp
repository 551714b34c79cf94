#include "iterate/web_url.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/quoted.hpp"

namespace quilo::iterate {

namespace {

bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
// Gives -1 for any other character, so callers also use it as the test for a hex digit.
int hex_value(char c) {
  if (digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool slash(char c) { return c == '/' || c == '\\'; }

// Leading and trailing C0 controls and spaces go, tabs and newlines anywhere.
std::string prepare(std::string_view input) {
  // The unsigned cast keeps bytes from 0x80 up, negative where char is signed, from being trimmed
  // as controls.
  auto first =
      std::find_if(input.begin(), input.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20; });
  auto last =
      std::find_if(input.rbegin(), input.rend(), [](char c) { return static_cast<unsigned char>(c) > 0x20; });
  std::string out;
  if (first == input.end()) return out;
  // base() of the reverse iterator lies one past the last kept character, so it serves as the end.
  for (auto at = first; at != last.base(); ++at) {
    if (*at != '\t' && *at != '\n' && *at != '\r') out += *at;
  }
  return out;
}

bool special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}
// '%' is refused here because the text has been decoded once by now: "a%2541" has become "a%41"
// and is not decoded again.
bool forbidden_domain_code_point(unsigned char c) {
  return forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// A '%' without two hex digits after it is copied unchanged, and special_host then refuses it.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// An IPv4 part: "0x" hex, a leading "0" octal, else decimal; none when malformed.
// Values beyond 32 bits are clamped so that the range checks refuse them.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    // A bare "0x" has no digits left and counts as 0.
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int d = hex_value(c);
    // hex_value serves all three radixes, so digits too large for the radix are caught here: "08"
    // is malformed, not 8.
    if (d < 0 || d >= radix) return std::nullopt;
    value = std::min<std::uint64_t>(value * radix + d, std::uint64_t{1} << 40);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Decides whether a domain must be an IPv4 address. Only the last part counts, after one trailing
// dot is ignored: "1.2.foo" stays a name, while "foo.1" goes to ipv4 and is refused there.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), digit)) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         std::all_of(last.begin() + 2, last.end(), [](char c) { return hex_value(c) >= 0; });
}

std::optional<std::string> ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Reads the text between the brackets into eight 16-bit pieces, then writes them in compressed
// form. piece is the next index to fill and compress the index just after "::". The "::" takes up
// one index itself, so it stands for at least one zero piece.
std::optional<std::string> ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  // Gives -1 at the end of the text, which no byte equals, so the loops stop there without a
  // separate bounds check.
  auto c = [&]() -> int { return at < input.size() ? static_cast<unsigned char>(input[at]) : -1; };
  if (c() == ':') {
    if (at + 1 >= input.size() || input[at + 1] != ':') return std::nullopt;
    at += 2;
    compress = ++piece;
  }
  while (c() != -1) {
    if (piece == 8) return std::nullopt;
    // The ':' ending the previous piece is already consumed, so one found here completes a "::". A
    // second "::" is refused, since the zeros could not be divided between the two.
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++at;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && c() != -1 && hex_value(static_cast<char>(c())) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(c())));
      ++at;
      ++length;
    }
    if (c() == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hex, but the dot shows that they start an IPv4 tail, so they are
      // read again as decimal. The tail fills two pieces, so at most six may come before it.
      at -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (c() != -1) {
        std::optional<unsigned> part;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++at;
          } else {
            return std::nullopt;
          }
        }
        if (c() == -1 || !digit(static_cast<char>(c()))) return std::nullopt;
        while (c() != -1 && digit(static_cast<char>(c()))) {
          const unsigned number = static_cast<unsigned>(c() - '0');
          if (!part) {
            part = number;
          } else if (*part == 0) {
            // A digit after a leading 0 is refused here, unlike in ipv4, where it means octal.
            return std::nullopt;
          } else {
            part = *part * 10 + number;
          }
          if (*part > 255) return std::nullopt;
          ++at;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (c() == ':') {
      ++at;
      if (c() == -1) return std::nullopt;
    } else if (c() != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces read after "::" to the end, last one first, and leaves zeros in the gap.
    // For "::1" compress is 1 and piece is 2, so a single swap takes the 1 from index 1 to index
    // 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // The longest run of two or more zero pieces is written "::".
  std::size_t best_start = 8, best_length = 0;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    // The strict comparison lets the first of two equally long runs win. A best_start still at 8
    // means that no run is shortened.
    if (j - i > best_length && j - i >= 2) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  static constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // The piece before the run has already written its ':', so one more completes "::"; at index
      // 0 both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string hex;
    // The hex.empty() test makes a zero piece still write one "0".
    for (unsigned v = address[i]; v != 0 || hex.empty(); v /= 16) hex.insert(hex.begin(), digits[v % 16]);
    out += hex;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// The host of a special address; none when it does not parse.
std::optional<std::string> special_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return std::nullopt;
    return ipv6(input.substr(1, input.size() - 2));
  }
  // Decoding comes before the checks, so "%2F" is refused as the '/' it stands for, and "%31"
  // counts as a digit in the number test.
  std::string domain = percent_decode(input);
  bool ascii = true;
  for (char& c : domain) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      ascii = false;
      continue;
    }
    if (forbidden_domain_code_point(byte)) return std::nullopt;
    c = lower(c);
  }
  if (domain.empty()) return std::nullopt;
  if (ascii && ends_in_a_number(domain)) return ipv4(domain);
  return domain;
}

// The host for schemes outside the special list. It is neither decoded nor put in lower case, and
// it may be empty.
std::optional<std::string> opaque_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return std::nullopt;
    return ipv6(input.substr(1, input.size() - 2));
  }
  for (char c : input) {
    if (forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::string(input);
}

// An empty port, as in "host:", is valid. Checking the range after each digit stops long input
// before the value can overflow.
bool valid_port(std::string_view port) {
  if (!std::all_of(port.begin(), port.end(), digit)) return false;
  std::uint32_t value = 0;
  for (char c : port) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  return true;
}

// Splits "host:port" at the first ':' outside brackets.
std::pair<std::string_view, std::optional<std::string_view>> split_port(std::string_view host_and_port) {
  bool in_brackets = false;
  for (std::size_t i = 0; i < host_and_port.size(); ++i) {
    const char c = host_and_port[i];
    if (c == '[') in_brackets = true;
    if (c == ']') in_brackets = false;
    if (c == ':' && !in_brackets) return {host_and_port.substr(0, i), host_and_port.substr(i + 1)};
  }
  return {host_and_port, std::nullopt};
}

}  // namespace

std::optional<ParsedAddress> parse_address(std::string_view text) {
  const std::string input = prepare(text);
  std::string_view rest = input;
  if (rest.empty() || !alpha(rest[0])) return std::nullopt;
  std::size_t colon = 0;
  while (colon < rest.size() && rest[colon] != ':') {
    const char c = rest[colon];
    if (!alpha(c) && !digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    ++colon;
  }
  if (colon == rest.size()) return std::nullopt;
  ParsedAddress parsed;
  for (char c : rest.substr(0, colon)) parsed.scheme += lower(c);
  rest.remove_prefix(colon + 1);

  const bool is_special = special(parsed.scheme);
  const bool is_file = parsed.scheme == "file";
  bool has_authority = false;
  // Any number of slashes or backslashes may stand here, even none, so "https:example.com" still
  // has a host.
  if (is_special && !is_file) {
    while (!rest.empty() && slash(rest[0])) rest.remove_prefix(1);
    has_authority = true;
  } else if (rest.size() >= 2 && (is_file ? slash(rest[0]) && slash(rest[1]) : rest.starts_with("//"))) {
    rest.remove_prefix(2);
    has_authority = true;
  }
  if (!has_authority) return parsed;

  // A backslash ends the authority only for special schemes. Without a delimiter, end is npos and
  // substr takes the whole rest.
  const auto end = is_special ? rest.find_first_of("/\\?#") : rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (is_file) {
    // A file address has no credentials or port: its whole authority is the host.
    if (authority.empty()) {
      parsed.host = "";
      return parsed;
    }
    auto host = special_host(authority);
    if (!host) return std::nullopt;
    // A file address naming localhost is treated like one with an empty host.
    parsed.host = *host == "localhost" ? "" : *host;
    return parsed;
  }
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
    if (authority.empty()) return std::nullopt;
  }
  const auto [host_text, port] = split_port(authority);
  if (port && !valid_port(*port)) return std::nullopt;
  if (is_special) {
    if (host_text.empty()) return std::nullopt;
    parsed.host = special_host(host_text);
  } else {
    parsed.host = opaque_host(host_text);
  }
  if (!parsed.host) return std::nullopt;
  return parsed;
}

Result<void> web_url(std::string_view text) {
  const auto parsed = parse_address(text);
  if (!parsed) return fail("Not a web address: " + quoted_literal(text));
  if (parsed->scheme == "https") return {};
  if (parsed->scheme == "http" && parsed->host &&
      (*parsed->host == "localhost" || *parsed->host == "127.0.0.1" || *parsed->host == "[::1]")) {
    return {};
  }
  return fail("Only https pages open for a review, or http on this computer (localhost), not " +
              quoted_literal(text));
}

bool watched_host(std::string_view text) {
  const auto parsed = parse_address(text);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

}  // namespace quilo::iterate

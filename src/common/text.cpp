#include "common/text.hpp"

namespace quilo {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t utf8_sequence(std::string_view bytes) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < 2 || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (i >= bytes.size() || byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t length = utf8_sequence(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t length = utf8_sequence(bytes);
    if (length > 0) {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
      continue;
    }
    out.append("\xEF\xBF\xBD");
    // Skip the longest prefix of a valid sequence that was cut short, as one
    // replacement (the "maximal subpart" rule).
    std::size_t skip = 1;
    unsigned char lead = static_cast<unsigned char>(bytes[0]);
    std::size_t expected = lead >= 0xF0 && lead <= 0xF4   ? 4
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xC2 && lead <= 0xDF ? 2
                                                          : 1;
    while (skip < expected && skip < bytes.size()) {
      std::string_view candidate = bytes.substr(0, skip + 1);
      // Still a prefix of some valid sequence when completing it could work.
      unsigned char next = static_cast<unsigned char>(candidate.back());
      if (next < 0x80 || next > 0xBF) break;
      if (skip == 1) {
        if ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) || (lead == 0xF0 && next < 0x90) ||
            (lead == 0xF4 && next > 0x8F)) {
          break;
        }
      }
      ++skip;
    }
    bytes.remove_prefix(skip);
  }
  return out;
}

namespace {

// Length of the white-space character at the start of `text`, or 0.
std::size_t white_length(std::string_view text) {
  unsigned char c = static_cast<unsigned char>(text[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (text.starts_with("\xC2\x85") || text.starts_with("\xC2\xA0")) return 2;
  for (std::string_view three :
       {"\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"}) {
    if (text.starts_with(three)) return 3;
  }
  if (text.size() >= 3 && text.starts_with("\xE2\x80")) {
    unsigned char last = static_cast<unsigned char>(text[2]);
    if (last >= 0x80 && last <= 0x8A) return 3;  // U+2000..U+200A
  }
  return 0;
}

}  // namespace

// Stops at the first character that is not white: a stream's lines are
// rarely blank, and most are long.
bool is_blank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t white = white_length(text.substr(i));
    if (white == 0) return false;
    i += white;
  }
  return true;
}

std::string_view trim_white(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t white = white_length(text.substr(i));
    if (white > 0) {
      i += white;
      continue;
    }
    if (!seen) begin = i;
    seen = true;
    ++i;
    // Continuation bytes of a multi-byte character belong to it.
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    end = i;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace quilo

/*
 * Converts between UTF-8 bytes and code points, reading strictly and never failing. Decoding calls
 * next_code_point until the input is used up, each call moving the shared index forward by at
 * least one byte, which is what ends the loop. The lossy conversion is simply a decode followed by
 * an encode.
 */
#include "percent/utf8.hpp"

#include <cstdint>

namespace quilo::percent {

namespace {

constexpr char32_t replacement = U'\uFFFD';

// Reads one code point at `i`. On an invalid sequence answers U+FFFD and
// advances past its maximal subpart: the longest prefix that could still have
// begun a valid sequence, at least one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the invalid leads.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    // The second byte has tighter bounds after some leads: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates, and F4 values above U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++i;
    return replacement;
  }
  std::size_t k = i + 1;
  for (std::size_t n = 1; n < length; ++n, ++k) {
    if (k >= s.size()) {
      i = k;
      return replacement;
    }
    const std::uint8_t b = byte(k);
    const std::uint8_t lo = n == 1 ? low : 0x80;
    const std::uint8_t hi = n == 1 ? high : 0xBF;
    // The offending byte is not consumed but read again as a lead: E2 82 41 gives U+FFFD, then
    // "A". A complete E2 82 AC gives 0x20AC.
    if (b < lo || b > hi) {
      i = k;
      return replacement;
    }
    value = (value << 6) | (b & 0x3F);
  }
  i = k;
  return value;
}

// Expects a value of at most 0x10FFFF and does not check it; next_code_point never yields more.
void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u32string decode_code_points(std::string_view text) {
  std::u32string points;
  points.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) points += next_code_point(text, i);
  return points;
}

std::string encode_code_points(std::u32string_view points) {
  std::string out;
  out.reserve(points.size());
  for (const char32_t c : points) append_code_point(out, c);
  return out;
}

std::string to_utf8_lossy(std::string_view bytes) { return encode_code_points(decode_code_points(bytes)); }

}  // namespace quilo::percent

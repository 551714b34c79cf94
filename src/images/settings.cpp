/*
 * Turns the two header texts of an image request into usable settings: text that does not parse
 * gives the default, and a parsed number is moved into its range. The side must be digits after an
 * optional plus; the quality first passes a grammar check, which also notes the exponent's sign
 * for values a float cannot hold.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "images/optimize.hpp"

namespace quilo::images {

namespace {

constexpr std::uint32_t min_side = 256;
constexpr std::uint32_t max_side_bound = 8000;
constexpr float min_quality = 40.0f;
constexpr float max_quality = 100.0f;

bool digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: optional sign, digits with an optional fraction (or a
// fraction alone), optional exponent. Words such as "nan" or "inf" are not.
bool decimal_number(std::string_view text, bool& negative_exponent) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  negative_exponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    std::size_t exponent_digits = 0;
    while (i < text.size() && digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

}  // namespace

std::uint32_t max_side_from_header(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), digit)) return default_max_side;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow gives the default, not the upper bound: "4294967296" yields 2000, while "4294967295"
  // still fits and is clamped to 8000.
  if (error != std::errc() || end != text.data() + text.size()) return default_max_side;
  return std::clamp(value, min_side, max_side_bound);
}

float quality_from_header(std::string_view text) {
  bool negative_exponent = false;
  if (!decimal_number(text, negative_exponent)) return default_quality;
  // front() is valid here, since decimal_number accepts only text with at least one digit.
  const bool negative = text.front() == '-';
  // from_chars takes a leading minus but rejects a plus.
  if (text.front() == '+') text.remove_prefix(1);
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars leaves value unmodified in this case, so the exponent's sign picks the replacement:
  // "1e99" becomes infinity and ends at 100, "1e-99" becomes zero and ends at 40.
  if (error == std::errc::result_out_of_range) {
    // Too large a magnitude is infinite, too small is zero; both then meet a bound.
    value = negative_exponent ? 0.0f : std::numeric_limits<float>::infinity();
    if (negative) value = -value;
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return default_quality;
  }
  return std::clamp(value, min_quality, max_quality);
}

}  // namespace quilo::images

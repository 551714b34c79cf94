/*
 * Classifies Unicode white space and strips it from both ends of a UTF-8 string, leaving the bytes
 * in between untouched.
 */
#include "anon/white_space.hpp"

#include "percent/utf8.hpp"

namespace quilo::anon {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Trim by whole characters, so the bytes in between stay exactly as given.
  auto points = percent::decode_code_points(text);
  std::size_t first = 0;
  while (first < points.size() && is_white_space(points[first])) ++first;
  std::size_t last = points.size();
  while (last > first && is_white_space(points[last - 1])) --last;
  if (first == last) return {};
  // Encoding the skipped characters again turns a count of code points into a count of bytes: one
  // leading U+00A0 is one point but two bytes, so begin becomes 2.
  begin = percent::encode_code_points(std::u32string_view(points).substr(0, first)).size();
  end = text.size() - percent::encode_code_points(std::u32string_view(points).substr(last)).size();
  return std::string(text.substr(begin, end - begin));
}

}  // namespace quilo::anon

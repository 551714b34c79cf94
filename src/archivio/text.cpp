#include "archivio/text.hpp"

#include "percent/utf8.hpp"

namespace quilo::archivio {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim(std::string_view text) {
  auto points = percent::decode_code_points(text);
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && is_white_space(points[begin])) ++begin;
  while (end > begin && is_white_space(points[end - 1])) --end;
  return percent::encode_code_points(std::u32string_view(points).substr(begin, end - begin));
}

bool valid_utf8(std::string_view bytes) { return percent::to_utf8_lossy(bytes) == bytes; }

}  // namespace quilo::archivio

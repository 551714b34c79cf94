#pragma once
// Cutting one fuzz input into the pieces a target needs: each piece ends at
// the first NUL byte after it (the last piece takes the rest).
#include <string_view>

namespace quilo::fuzz {

inline std::string_view next_piece(std::string_view& rest) {
  auto end = rest.find('\0');
  std::string_view piece = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return piece;
}

}  // namespace quilo::fuzz

#include "cpp_literal.hpp"

namespace quilo::tools {

std::string cpp_string_literal(std::string_view bytes) {
  constexpr std::size_t line_limit = 160;
  std::string out = "\"";
  std::size_t line = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // "?" is escaped too: a run like "??=" would otherwise read as a trigraph to older compilers.
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += c;
      ++line;
    } else {
      // Three octal digits always: a following digit can never extend the escape.
      out += '\\';
      out += static_cast<char>('0' + ((byte >> 6) & 7));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
      line += 4;
    }
    if (line >= line_limit) {
      out += "\"\n    \"";
      line = 0;
    }
  }
  out += '"';
  return out;
}

}  // namespace quilo::tools

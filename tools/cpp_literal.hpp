#pragma once
// C++ source text for bytes: a string literal that holds exactly these bytes
// (octal escapes for everything that is not plain printable ASCII, split into
// adjacent literals so lines stay short).
#include <string>
#include <string_view>

namespace quilo::tools {

std::string cpp_string_literal(std::string_view bytes);

}  // namespace quilo::tools

#pragma once
// A text written as a double-quoted string for error messages: double quotes
// and backslashes escaped, \t \r \n \0 as such, other control characters as
// \u{hex}. ("abc xyz" -> "\"abc xyz\"")
#include <string>
#include <string_view>

namespace quilo::claude {

std::string debug_quoted(std::string_view text);

}  // namespace quilo::claude

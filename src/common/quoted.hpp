#pragma once
// How error texts quote a value the caller supplied: between
// double quotes, with \" \\ \t \r \n \0 escaped, and every other character that
// does not print on its own (controls, format and separator characters,
// combining marks, unassigned code points) written as \u{<hex>}.
#include <string>
#include <string_view>

namespace quilo {

std::string quoted_literal(std::string_view text);

}  // namespace quilo

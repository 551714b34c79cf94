#pragma once
// Unicode white space (the White_Space property) and trimming by it.
#include <string>
#include <string_view>

namespace quilo::anon {

bool is_white_space(char32_t c);
std::string trim_white_space(std::string_view text);

}  // namespace quilo::anon

#pragma once
// Text helpers of the archive: Unicode white space and UTF-8 checks.
#include <string>
#include <string_view>

namespace quilo::archivio {

bool is_white_space(char32_t c);
std::string trim(std::string_view text);  // Unicode white space at both ends
bool valid_utf8(std::string_view bytes);

}  // namespace quilo::archivio

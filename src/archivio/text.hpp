#pragma once
// Text helpers of the archive.
#include <string>
#include <string_view>

namespace quilo::archivio {

std::string trim(std::string_view text);  // Unicode white space at both ends
bool valid_utf8(std::string_view bytes);

}  // namespace quilo::archivio

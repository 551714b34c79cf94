#pragma once
// The content type of a served file, from its extension and, for names
// without a known one, from the first bytes.
#include <string_view>

namespace quilo::shell::assets {

std::string_view mime_type_for(std::string_view path, std::string_view content);

}  // namespace quilo::shell::assets

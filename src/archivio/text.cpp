#include "archivio/text.hpp"

#include "anon/white_space.hpp"
#include "percent/utf8.hpp"

namespace quilo::archivio {

std::string trim(std::string_view text) { return anon::trim_white_space(text); }

bool valid_utf8(std::string_view bytes) { return percent::to_utf8_lossy(bytes) == bytes; }

}  // namespace quilo::archivio

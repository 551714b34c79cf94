#pragma once
// Checks and repairs of text that came from outside (a child's output, a
// file, a page): UTF-8 well-formedness and Unicode white space.
#include <string>
#include <string_view>

namespace quilo {

// `text` without Unicode white space at either end.
std::string_view trim_white(std::string_view text);

// True when `text` is white space only (or empty).
bool is_blank(std::string_view text);

// True when `bytes` are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// `bytes` as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quilo

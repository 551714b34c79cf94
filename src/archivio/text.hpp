#pragma once
// Text helpers of the archive.
#include <cstddef>
#include <string>
#include <string_view>

namespace quilo::archivio {

std::string trim(std::string_view text);  // Unicode white space at both ends
bool valid_utf8(std::string_view bytes);
// Same length and equal once ASCII letters are folded; other bytes exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
// Every occurrence, left to right, without overlaps.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with);
// `bytes` bytes from the secure random generator as lowercase hex.
std::string random_hex(std::size_t bytes);
// A document id of the engine: one or more ASCII letters, digits and "-".
bool valid_document_id(std::string_view id);

}  // namespace quilo::archivio

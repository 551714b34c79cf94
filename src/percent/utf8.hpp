#pragma once
// UTF-8 helpers shared by the decoding and the naming rules.
//
// to_utf8_lossy(bytes) -> text: valid UTF-8, each maximal invalid subpart
//   replaced by U+FFFD (the Unicode "best practice" also used by browsers).
// decode_code_points(text) -> code points of to_utf8_lossy(text).
// encode_code_points(points) -> UTF-8 text.
#include <string>
#include <string_view>
#include <vector>

namespace quilo::percent {

std::string to_utf8_lossy(std::string_view bytes);
std::u32string decode_code_points(std::string_view text);
std::string encode_code_points(std::u32string_view points);

}  // namespace quilo::percent

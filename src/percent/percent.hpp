#pragma once
// Reading percent-encoded request-header values.
//
// percent_decode(text) -> text
//   Every "%" followed by two hexadecimal digits (either case) becomes the byte
//   they give; any other byte, a "%" without two such digits after it
//   included, is copied; "+" stays "+". The bytes are then read as UTF-8 with
//   each invalid sequence replaced by U+FFFD. Never fails.
//   The result may hold U+0000 (from "%00"): callers that turn it into a path
//   must refuse it or pass the value through safe_name.
#include <string>
#include <string_view>

namespace quilo::percent {

std::string percent_decode(std::string_view text);

}  // namespace quilo::percent

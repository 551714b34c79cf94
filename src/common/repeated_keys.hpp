#pragma once
// JSON read the way the strict records need it: nlohmann keeps the last of
// two members with the same name, so the parse notes where that happened.
//
// parse_noting_repeats(text) -> the value, or nothing when the text is not
//   JSON, and the paths (member names, array positions in decimal) of every
//   member that was given more than once in its object.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace quilo {

using JsonPath = std::vector<std::string>;

struct NotedJson {
  Json value;
  std::vector<JsonPath> repeated;
};

std::optional<NotedJson> parse_noting_repeats(std::string_view text);

}  // namespace quilo

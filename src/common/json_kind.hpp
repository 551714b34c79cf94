#pragma once
// How a JSON value is named in "invalid type: <kind>, expected <what>" texts:
// "null", "boolean `true`", "string \"x\"", "integer `1`",
// "floating point `1.5`", "sequence", "map".
#include <string>

#include "common/json.hpp"

namespace quilo {

std::string json_kind(const Json& value);

}  // namespace quilo

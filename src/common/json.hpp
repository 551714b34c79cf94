#pragma once
// JSON the core builds itself: `Json` keeps keys in byte order (std::map);
// `OrderedJson` keeps the declared member order of answer records.
#include <nlohmann/json.hpp>

namespace quilo {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

}  // namespace quilo

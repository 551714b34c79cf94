#include "iterate/viewport_rules.hpp"

#include <cmath>
#include <string>

namespace quilo::iterate {

namespace {

[[noreturn]] void refuse(const std::string& text) { throw Json::other_error::create(501, text, nullptr); }

std::string kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "unit value";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

double number(const Json& value) {
  if (!value.is_number()) refuse("invalid type: " + kind_of(value) + ", expected f64");
  return value.get<double>();
}

}  // namespace

std::optional<Json> fit(std::uint32_t width, bool mobile, double inner_width) {
  const bool window_gives_it = inner_width <= 0 || std::fabs(inner_width - static_cast<double>(width)) <= 1;
  if (window_gives_it) {
    if (!mobile) return std::nullopt;
    return Json{{"deviceScaleFactor", 0}, {"height", 0}, {"mobile", true}, {"width", 0}};
  }
  return Json{{"deviceScaleFactor", 0}, {"height", 0}, {"mobile", mobile}, {"width", width}};
}

void from_json(const Json& value, Clip& clip) {
  if (value.is_array()) {
    if (value.size() != 4) {
      refuse("invalid length " + std::to_string(value.size()) + ", expected struct Clip with 4 elements");
    }
    clip = Clip{number(value[0]), number(value[1]), number(value[2]), number(value[3])};
    return;
  }
  if (!value.is_object()) refuse("invalid type: " + kind_of(value) + ", expected struct Clip");
  auto read = [&](const char* key) {
    auto found = value.find(key);
    if (found == value.end()) refuse(std::string("missing field `") + key + "`");
    return number(*found);
  };
  clip.x = read("x");
  clip.y = read("y");
  clip.width = read("width");
  clip.height = read("height");
}

}  // namespace quilo::iterate

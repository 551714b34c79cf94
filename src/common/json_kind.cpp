/*
 * Names a JSON value's type for error texts, with the value itself for scalars; dump supplies the
 * quotes and escapes of strings and keeps 2.0 distinct from the integer 2.
 */
#include "common/json_kind.hpp"

namespace quilo {

std::string json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Reached by binary and discarded values.
    default:
      return "value";
  }
}

}  // namespace quilo

/*
 * Parses JSON while watching the parser's events, to note object keys that occur twice. A stack of
 * levels mirrors the open objects and arrays: a start event pushes one, an end event pops it. When
 * a key is already in its level's set, the whole stack is read out as the path.
 */
#include "common/repeated_keys.hpp"

#include <set>

namespace quilo {

namespace {

struct Level {
  bool object = false;
  std::set<std::string> keys;
  std::string key;       // object: the member being read
  std::size_t next = 0;  // array: the position of the next element
};

}  // namespace

std::optional<NotedJson> parse_noting_repeats(std::string_view text) {
  std::vector<Level> levels;
  std::vector<JsonPath> repeated;
  auto path = [&] {
    JsonPath out;
    // The element was counted when it began, so its position is next - 1. In {"a":[{"b":1,"b":2}]}
    // the second b gives a, 0, b.
    for (const auto& level : levels) out.push_back(level.object ? level.key : std::to_string(level.next - 1));
    return out;
  };
  // A value (scalar, object or array) begins inside the innermost level.
  auto element = [&] {
    if (!levels.empty() && !levels.back().object) ++levels.back().next;
  };
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        element();
        levels.push_back(Level{event == Json::parse_event_t::object_start, {}, {}, 0});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!levels.empty()) levels.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!levels.empty()) {
          auto& level = levels.back();
          level.key = parsed.get<std::string>();
          // A third occurrence notes the same path again.
          if (!level.keys.insert(level.key).second) repeated.push_back(path());
        }
        break;
      case Json::parse_event_t::value:
        element();
        break;
    }
    return true;
  };
  // The false turns exceptions off: bad JSON comes back as a discarded value.
  Json value = Json::parse(text.begin(), text.end(), watch, false);
  if (value.is_discarded()) return std::nullopt;
  return NotedJson{std::move(value), std::move(repeated)};
}

}  // namespace quilo

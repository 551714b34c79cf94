/*
 * Decides whether a resized window still needs a metrics override, and reads a screenshot
 * rectangle strictly from JSON, refusing bad input through RecordReader.
 */
#include "iterate/viewport_rules.hpp"

#include <array>
#include <cmath>
#include <string>

#include "claude/record.hpp"

namespace quilo::iterate {

namespace {

using claude::RecordReader;

// The code after each check relies on refuse not returning, since it goes on to use the value.
double number(const Json* value, std::string_view name) {
  if (value == nullptr) RecordReader::refuse("missing field `" + std::string(name) + "`");
  if (!value->is_number())
    RecordReader::refuse("invalid type: " + RecordReader::kind_of(*value) + ", expected f64");
  return value->get<double>();
}

}  // namespace

std::optional<Json> fit(std::uint32_t width, bool mobile, double inner_width) {
  // An inner width of 0 means it could not be read, and then no width is forced. For a wanted 390,
  // a measured 391 passes and 392 gets an override.
  const bool window_gives_it = inner_width <= 0 || std::fabs(inner_width - static_cast<double>(width)) <= 1;
  if (window_gives_it) {
    if (!mobile) return std::nullopt;
    return Json{{"deviceScaleFactor", 0}, {"height", 0}, {"mobile", true}, {"width", 0}};
  }
  return Json{{"deviceScaleFactor", 0}, {"height", 0}, {"mobile", mobile}, {"width", width}};
}

void from_json(const Json& value, Clip& clip) {
  static constexpr std::array<std::string_view, 4> names = {"x", "y", "width", "height"};
  // Checks the record's shape: an object, or an array of exactly four.
  const RecordReader shape(value, "Clip", {names.begin(), names.end()});
  std::array<double, 4> numbers{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Json* member = nullptr;
    if (value.is_array()) {
      // The index stays in range because shape has already refused arrays of another length.
      member = &value[i];
    } else if (auto found = value.find(std::string(names[i])); found != value.end()) {
      member = &*found;
    }
    numbers[i] = number(member, names[i]);
  }
  // Assigned last, so a refused member leaves clip unchanged.
  clip = Clip{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace quilo::iterate

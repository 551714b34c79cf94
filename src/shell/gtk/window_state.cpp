/*
 * Keeps window geometries in one JSON object keyed by label. Loading picks a single entry and
 * checks it field by field; saving reads the whole object, replaces one entry and writes
 * everything back. Both ask the label filter first and then go through the same tolerant reader.
 */
#include "shell/gtk/window_state.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/json.hpp"

namespace quilo::shell::gtk {

namespace {

Json read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Json::object();
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions off, broken JSON comes back as a discarded value, which the next check turns
  // into an empty object.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return Json::object();
  return value;
}

}  // namespace

WindowStateStore::WindowStateStore(std::filesystem::path file, std::function<bool(std::string_view)> remember)
    : file_(std::move(file)), remember_(std::move(remember)) {}

std::optional<WindowGeometry> WindowStateStore::load(std::string_view label) const {
  if (!remembers(label)) return std::nullopt;
  const Json all = read_all(file_);
  auto found = all.find(std::string(label));
  if (found == all.end() || !found->is_object()) return std::nullopt;
  const Json& entry = *found;
  WindowGeometry geometry;
  for (auto [key, field] : {std::pair{"x", &geometry.x}, std::pair{"y", &geometry.y},
                            std::pair{"width", &geometry.width}, std::pair{"height", &geometry.height}}) {
    auto member = entry.find(key);
    if (member == entry.end() || !member->is_number_integer()) return std::nullopt;
    *field = member->get<int>();
  }
  // Only the size is range-checked: x and y may be negative, as on a monitor left of the primary
  // one.
  if (geometry.width <= 0 || geometry.height <= 0) return std::nullopt;
  // The flags are optional: one that is absent or not a boolean counts as false and does not void
  // the entry.
  auto flag = [&](const char* key) {
    auto member = entry.find(key);
    return member != entry.end() && member->is_boolean() && member->get<bool>();
  };
  geometry.maximized = flag("maximized");
  geometry.fullscreen = flag("fullscreen");
  return geometry;
}

Result<void> WindowStateStore::save(std::string_view label, const WindowGeometry& geometry) const {
  // A label the filter rejects counts as success, with nothing written.
  if (!remembers(label)) return {};
  Json all = read_all(file_);
  all[std::string(label)] = Json{{"x", geometry.x},
                                 {"y", geometry.y},
                                 {"width", geometry.width},
                                 {"height", geometry.height},
                                 {"maximized", geometry.maximized},
                                 {"fullscreen", geometry.fullscreen}};
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  return write_file_atomically(file_, all.dump());
}

}  // namespace quilo::shell::gtk

#pragma once
// Remembered window geometry, in ".window-state.json" under the configuration
// folder: {"<label>": {"x", "y", "width", "height", "maximized", "fullscreen"}}.
// Only labels the filter accepts are read or written; a missing or damaged
// file means "nothing remembered", never a failed start.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quilo::shell::gtk {

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool fullscreen = false;
};

class WindowStateStore {
 public:
  WindowStateStore(std::filesystem::path file, std::function<bool(std::string_view)> remember);

  bool remembers(std::string_view label) const { return remember_ && remember_(label); }
  // The geometry stored for `label` when the filter accepts it.
  std::optional<WindowGeometry> load(std::string_view label) const;
  // Writes `label`'s geometry, keeping the other labels' entries.
  Result<void> save(std::string_view label, const WindowGeometry& geometry) const;

 private:
  std::filesystem::path file_;
  std::function<bool(std::string_view)> remember_;
};

inline constexpr std::string_view window_state_file = ".window-state.json";

}  // namespace quilo::shell::gtk

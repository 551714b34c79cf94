/*
 * Decides from a static table whether a window may call a plug-in command, and builds the URL and
 * path entries the command is then held to. resolve_grant checks the window, splits the command
 * text, gathers the entries of the matching grants and adds the plug-in's global ones. The table
 * holds paths as a base folder plus a suffix, which are joined with the caller's Folders on each
 * call. path_in_scope and url_in_scope test a concrete path or URL against such entries; an empty
 * list admits nothing.
 */
#include "shell/plugins/capabilities.hpp"

#include "shell/fs_scope.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace quilo::shell {
namespace {

enum class Variable { app_data, app_config, app_local_data, app_cache, app_log, download };

// The base stays symbolic because the table is built once, while the real folders arrive with each
// call.
struct PathEntry {
  Variable base;
  std::string_view rest;  // appended to the folder: "", "/**", "/stores/**"
};

// A plug-in may have several grants, and those listing the same command add up: open_url is in two
// opener grants and gets the URL entries of both.
struct Grant {
  std::string_view plugin;
  std::initializer_list<std::string_view> commands;  // empty: every command of the plug-in
  std::initializer_list<std::string_view> urls;
  std::initializer_list<PathEntry> paths;
};

// Labels are compared whole, so a window called "main2" gets nothing.
constexpr std::array<std::string_view, 2> granted_windows = {"main", "call"};

// The resolved grant table. Core plug-ins and the default sets carry no scope.
const std::initializer_list<Grant>& grants() {
  static const std::initializer_list<Grant> table = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "shell_version"},
       {},
       {}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, {}, {}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}, {}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {},
       {}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {},
       {}},
      {"resources", {"close"}, {}, {}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {},
       {}},
      {"webview",
       {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position",
        "webview_size"},
       {},
       {}},
      {"window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_always_on_top",
        "set_focus",
        "set_fullscreen",
        "set_resizable",
        "set_size",
        "start_dragging",
        "theme",
        "title"},
       {},
       {}},
      {"deep-link", {"get_current"}, {}, {}},
      {"dialog", {"open"}, {}, {}},
      {"fs",
       {"exists", "fstat", "lstat", "open", "read", "read_dir", "read_file", "read_text_file",
        "read_text_file_lines", "read_text_file_lines_next", "seek", "stat", "unwatch", "watch"},
       {},
       {{Variable::app_data, "/**"}}},
      // Writing commands: see fs_write_scope for why they are narrowed.
      {"fs",
       {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
        "write_text_file", "write_file"},
       {},
       {{Variable::app_data, "/stores"},
        {Variable::app_data, "/stores/**"},
        {Variable::app_data, "/calls"},
        {Variable::app_data, "/calls/**"}}},
      {"http",
       {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"},
       {"https://*", "http://localhost:8787/*"},
       {}},
      {"notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
        "register_action_types", "register_listener", "remove_active", "remove_listener",
        "request_permission", "show"},
       {},
       {}},
      {"opener", {"open_url", "reveal_item_in_dir"}, {}, {}},
      {"opener", {"open_url"}, {"https://*"}, {}},
      {"opener", {"open_path"}, {}, {{Variable::download, "/**"}}},
      // The error reporter sends the system's version with the platform.
      {"os", {"platform", "version"}, {}, {}},
      {"process", {"exit", "restart"}, {}, {}},
      {"updater", {"check", "download", "download_and_install", "install"}, {}, {}},
  };
  return table;
}

// Holds the same ten names as the second fs grant and must stay in step with it: a writing command
// missing here would also receive the global read entries, which cover the whole data folder.
// "open" is left out because it can read or write; the fs plug-in's own open tests its writing
// modes against fs_write_scope.
bool is_fs_write_command(std::string_view command) {
  constexpr std::array<std::string_view, 10> writes = {"mkdir",           "create",    "copy_file", "remove",
                                                       "rename",          "truncate",  "ftruncate", "write",
                                                       "write_text_file", "write_file"};
  return std::ranges::find(writes, command) != writes.end();
}

const std::filesystem::path& folder_of(Variable variable, const Folders& folders) {
  switch (variable) {
    case Variable::app_data:
      return folders.app_data;
    case Variable::app_config:
      return folders.app_config;
    case Variable::app_local_data:
      return folders.app_local_data;
    case Variable::app_cache:
      return folders.app_cache;
    case Variable::app_log:
      return folders.app_log;
    case Variable::download:
      return folders.downloads;
  }
  // Reached just for a value outside the enumerators, since the switch handles each of them.
  return folders.app_data;
}

std::filesystem::path expand(const PathEntry& entry, const Folders& folders) {
  auto text = folder_of(entry.base, folders).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text + std::string(entry.rest));
}

void add_fs_global_scope(CommandScope& scope, const Folders& folders) {
  for (auto variable : {Variable::app_config, Variable::app_data, Variable::app_local_data,
                        Variable::app_cache, Variable::app_log}) {
    scope.paths.push_back(expand({variable, ""}, folders));
    scope.paths.push_back(expand({variable, "/**"}, folders));
  }
}

// These apply to each granted opener command, on top of its own entries, so open_url accepts
// mailto:, tel: and plain http links although its grant names https alone.
void add_opener_global_scope(CommandScope& scope) {
  for (auto url : {"mailto:*", "tel:*", "http://*", "https://*"}) scope.urls.emplace_back(url);
}

}  // namespace

// For "plugin:fs|mkdir" the prefix is cut off, the first bar splits the rest into "fs" and
// "mkdir", and the second fs grant supplies the four entries for stores and calls. A text without
// the prefix or the bar gets nullopt.
std::optional<CommandScope> resolve_grant(std::string_view command, std::string_view window_label,
                                          const Folders& folders) {
  if (std::ranges::find(granted_windows, window_label) == granted_windows.end()) return std::nullopt;
  constexpr std::string_view prefix = "plugin:";
  if (!command.starts_with(prefix)) return std::nullopt;
  auto rest = command.substr(prefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  auto plugin = rest.substr(0, bar);
  auto name = rest.substr(bar + 1);

  // Kept apart from the scope, since a granted command may have no entries at all, as with
  // "event|listen"; an empty scope must not be mistaken for a refusal.
  bool granted = false;
  CommandScope scope;
  for (const auto& grant : grants()) {
    // No early exit after a match: later grants may add entries for the same command.
    if (grant.plugin != plugin || std::ranges::find(grant.commands, name) == grant.commands.end()) continue;
    granted = true;
    for (auto url : grant.urls) scope.urls.emplace_back(url);
    for (const auto& entry : grant.paths) scope.paths.push_back(expand(entry, folders));
  }
  if (!granted) return std::nullopt;
  if (plugin == "fs" && !is_fs_write_command(name)) add_fs_global_scope(scope, folders);
  if (plugin == "opener") add_opener_global_scope(scope);
  return scope;
}

// The same four entries as the writing fs grant, available without a command name for a caller
// that learns just from its arguments that it will write. Change both together.
std::vector<std::filesystem::path> fs_write_scope(const Folders& folders) {
  return {
      expand({Variable::app_data, "/stores"}, folders), expand({Variable::app_data, "/stores/**"}, folders),
      expand({Variable::app_data, "/calls"}, folders), expand({Variable::app_data, "/calls/**"}, folders)};
}

bool path_in_scope(const std::filesystem::path& path, const std::vector<std::filesystem::path>& entries) {
  for (const auto& entry : entries) {
    const auto& pattern = entry.string();
    if (pattern.ends_with("/**")) {
      std::filesystem::path folder(pattern.substr(0, pattern.size() - 3));
      if (path.lexically_normal() != folder.lexically_normal() && path_under(path, folder, false))
        return true;
    } else if (path_under(path, entry, false) && path_under(entry, path, false)) {
      return true;
    }
  }
  return false;
}

bool url_in_scope(std::string_view url, const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) {
    if (pattern.ends_with('*')) {
      if (url.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1))) return true;
    } else if (url == pattern) {
      return true;
    }
  }
  return false;
}

}  // namespace quilo::shell

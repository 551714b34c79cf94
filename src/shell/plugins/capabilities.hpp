#pragma once
// The application's one capability, resolved: which plug-in commands the
// windows "main" and "call" may call, and the scope entries each command gets.
// Pages in any other window (the sign-in windows show outside sites) get none.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_handle.hpp"

namespace quilo::shell {

// The allowed entries of a command's scope, folder variables expanded. A path
// entry ending in "/**" admits everything below that folder at any depth; any
// other path entry admits exactly that path. A URL entry admits URLs that begin
// with the text before its trailing "*" (or equal it when it has none).
struct CommandScope {
  std::vector<std::string> urls;
  std::vector<std::filesystem::path> paths;
};

// The scope a granted command gets (its own grants' entries, plus the plug-in's
// global scope where the plug-in honours one); nullopt when no grant admits
// `command` ("plugin:<plugin>|<command>") for `window_label`.
std::optional<CommandScope> resolve_grant(std::string_view command, std::string_view window_label,
                                          const Folders& folders);

// Where the front end may write: only its JSON stores and the call recorder's
// files. The grant covers the whole data folder, but a page that could write
// anywhere there could rewrite the folder gate's list or the installed archive
// engine, so writes are narrowed to these two folders.
std::vector<std::filesystem::path> fs_write_scope(const Folders& folders);

// Scope tests on already-normalised absolute paths and on URL texts.
bool path_in_scope(const std::filesystem::path& path, const std::vector<std::filesystem::path>& entries);
bool url_in_scope(std::string_view url, const std::vector<std::string>& patterns);

}  // namespace quilo::shell

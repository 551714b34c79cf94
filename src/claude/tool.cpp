/*
 * Finds the tool on disk and starts it with a prepared environment. The search folders are rebuilt
 * on each lookup, and the first match in their order wins. start_tool joins the steps: locate,
 * claude_command, then the caller's arguments, folder and variables, and last the spawn.
 */
#include "claude/tool.hpp"

#include <stdlib.h>

#include "common/text.hpp"
#include "process/search_path.hpp"

namespace quilo::claude {

// Order is priority: PATH entries come first, then the per-user folders, then the fixed system
// ones. A PATH of "/a:bin:/b" contributes /a and /b.
std::vector<std::filesystem::path> search_folders() {
  std::vector<std::filesystem::path> folders;
  auto path = process::spawn_path();
  std::string_view entries = path ? std::string_view(*path) : std::string_view{};
  for (;;) {
    auto colon = entries.find(':');
    // Relative entries ("", ".", "bin") name a different folder for every
    // working folder: the status check and a run in a project would not find
    // the same program. Only absolute folders are searched.
    if (auto entry = entries.substr(0, colon); entry.starts_with('/')) folders.emplace_back(entry);
    // The test comes after the entry is used, so the last one, which has no colon behind it, is
    // still considered.
    if (colon == std::string_view::npos) break;
    entries.remove_prefix(colon + 1);
  }
  if (const char* home = ::getenv("HOME")) {
    folders.push_back(std::filesystem::path(home) / ".local" / "bin");
    folders.push_back(std::filesystem::path(home) / ".claude" / "local");
  }
  folders.emplace_back("/opt/homebrew/bin");
  folders.emplace_back("/usr/local/bin");
  folders.emplace_back("/usr/bin");
  return folders;
}

std::optional<std::filesystem::path> locate() {
  for (const auto& folder : search_folders()) {
    auto candidate = folder / "claude";
    // The error_code overload makes a missing or unreadable folder a plain non-match instead of an
    // exception that would end the search.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

bool nesting_variable(std::string_view name) {
  std::string text = utf8_lossy(name);
  return text == "CLAUDECODE" || text.starts_with("CLAUDE_CODE_");
}

process::Command claude_command(const std::filesystem::path& program) {
  process::Command command;
  command.program = program;
  if (auto path = process::spawn_path()) command.env.set("PATH", *path);
  command.env.remove_if(nesting_variable);
  return command;
}

Result<process::Child> start_tool(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                  const std::vector<std::pair<std::string, std::string>>& env) {
  auto program = locate();
  if (!program) return fail(std::string(kNotInstalled));
  auto command = claude_command(*program);
  command.args = args;
  command.cwd = folder;
  command.in = command.out = command.err = process::Stdio::pipe;
  // Set after claude_command has removed the nesting variables, so a caller can deliberately pass
  // one of them, or replace PATH.
  for (const auto& [name, value] : env) command.env.set(name, value);
  // The group lets a stop signal reach the tool's own children too; kill_tree takes the child's
  // pid as the group id.
  command.own_group = true;
  auto child = process::spawn(std::move(command));
  if (!child) return fail("Claude Code non parte: " + child.error());
  return child;
}

}  // namespace quilo::claude

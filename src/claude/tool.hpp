#pragma once
// Finding the `claude` tool and preparing its process.
//
// locate()          the first regular file named "claude" (symlinks followed)
//                   in: every entry of spawn_path() (an empty entry is the
//                   current folder; no PATH at all is one empty entry), then
//                   $HOME/.local/bin and $HOME/.claude/local when HOME is set,
//                   then /opt/homebrew/bin, /usr/local/bin, /usr/bin.
//                   Searched afresh on every call; nothing when not found.
// claude_command()  a process for `program` with PATH set to spawn_path() when
//                   it gives one, and CLAUDECODE and every CLAUDE_CODE_*
//                   variable removed so that a nested tool does not believe it
//                   runs inside another one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "process/child.hpp"

namespace quilo::claude {

inline constexpr std::string_view kNotInstalled = "Claude Code non è installato su questo computer";

std::vector<std::filesystem::path> search_folders();
std::optional<std::filesystem::path> locate();
process::Command claude_command(const std::filesystem::path& program);

// Locates the tool and starts it with `args` in `folder` as the leader of a
// new process group, all three standard streams piped, `env` set in order on
// top of claude_command's environment.
// Errors: kNotInstalled; "Claude Code non parte: <system text>".
Result<process::Child> start_tool(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                  const std::vector<std::pair<std::string, std::string>>& env);

// Whether the tool's environment loses this variable.
bool nesting_variable(std::string_view name);

}  // namespace quilo::claude

#pragma once
// claude_run: a streamed run on a folder the gate admits.
//
// Arguments: request (RunRequest: prompt, cwd, allowedTools?, permissionMode?,
// appendSystemPrompt?, resume?; or an array of those six), onEvent (text
// channel). Answers the run id. Errors, first failing check wins:
//   the folder gate's texts (see folder_gate.hpp);
//   "the prompt is empty";
//   "invalid session id: <quoted>" (resume: 1 to 64 of 0-9 a-f A-F "-");
//   "permission mode not allowed: <quoted>" (plan, acceptEdits, default);
//   "the system prompt addition is empty";
//   "strumento non permesso: <quoted>" (first tool outside the white-list, or
//     of the project-only group outside a project folder);
//   spawn_run's texts (see runs.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "claude/folder_gate.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/event_channel.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::claude {

struct RunRequest {
  std::string prompt;
  std::string cwd;
  std::vector<std::string> allowed_tools;
  std::optional<std::string> permission_mode;
  std::optional<std::string> append_system_prompt;
  std::optional<std::string> resume;
};
void from_json(const Json& value, RunRequest& request);

// The tool's arguments for `request` in a folder of the given kind: the
// request's options, then rules that deny Edit and Write on the tool's and
// git's own files (".claude/", ".mcp.json", ".git/", "~/.claude/",
// "~/.claude.json") and "--setting-sources" ("user,project" in a project
// folder, "user" elsewhere).
Result<std::vector<std::string>> run_args(const RunRequest& request, bool project_folder);

// "mcp__" and 1 to 128 of ASCII letters, digits, "_" and "-".
bool mcp_tool_name(std::string_view name);

Result<std::uint32_t> claude_run(const shell::ShellHandle& shell, const RunRequest& request,
                                 shell::TextChannel channel);

}  // namespace quilo::claude

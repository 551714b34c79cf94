#include "claude/run_request.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"
#include "common/quoted.hpp"
#include "claude/record.hpp"
#include "claude/runs.hpp"

namespace quilo::claude {

namespace {

constexpr std::array<std::string_view, 9> kAnyFolderTools = {
    "Read", "Glob", "Grep", "Edit", "Write", "Skill", "TodoWrite", "Bash(node:*)", "Bash(shopify:*)"};
constexpr std::array<std::string_view, 12> kProjectTools = {"MultiEdit",
                                                            "WebFetch",
                                                            "WebSearch",
                                                            "Bash(npm:*)",
                                                            "Bash(pnpm:*)",
                                                            "Bash(npx:*)",
                                                            "Bash(git:*)",
                                                            "Bash(gh:*)",
                                                            "Bash(ls:*)",
                                                            "Bash(mkdir:*)",
                                                            "Bash(npx wrangler r2:*)",
                                                            "Bash(npx wrangler whoami:*)"};

// Files that would widen later runs if a run wrote them: the tool's own
// settings, commands and MCP servers (the folder's and the user's) and git's
// hooks and configuration, which the team's next git command obeys.
constexpr std::array<std::string_view, 5> kGuardedPaths = {"**/.claude/**", "**/.mcp.json", "**/.git/**",
                                                           "~/.claude/**", "~/.claude.json"};

bool listed(auto const& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool session_id(std::string_view value) {
  return !value.empty() && value.size() <= 64 && std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  });
}

}  // namespace

void from_json(const Json& value, RunRequest& request) {
  RecordReader reader(value, "RunRequest",
                      {"prompt", "cwd", "allowedTools", "permissionMode", "appendSystemPrompt", "resume"});
  request.prompt = reader.text(0);
  request.cwd = reader.text(1);
  request.allowed_tools = reader.texts_or_empty(2);
  request.permission_mode = reader.opt_text(3);
  request.append_system_prompt = reader.opt_text(4);
  request.resume = reader.opt_text(5);
}

bool mcp_tool_name(std::string_view name) {
  if (!name.starts_with("mcp__")) return false;
  name.remove_prefix(5);
  return !name.empty() && name.size() <= 128 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

Result<std::vector<std::string>> run_args(const RunRequest& request, bool project_folder) {
  if (is_blank(request.prompt)) return fail("the prompt is empty");
  std::vector<std::string> args = {"-p", "--output-format", "stream-json", "--verbose"};
  if (request.resume) {
    if (!session_id(*request.resume)) return fail("invalid session id: " + quoted_literal(*request.resume));
    args.insert(args.end(), {"--resume", *request.resume});
  }
  if (request.permission_mode) {
    const auto& mode = *request.permission_mode;
    if (mode != "plan" && mode != "acceptEdits" && mode != "default") {
      return fail("permission mode not allowed: " + quoted_literal(mode));
    }
    args.insert(args.end(), {"--permission-mode", mode});
  }
  if (request.append_system_prompt) {
    if (is_blank(*request.append_system_prompt)) return fail("the system prompt addition is empty");
    args.insert(args.end(), {"--append-system-prompt", *request.append_system_prompt});
  }
  if (!request.allowed_tools.empty()) {
    args.push_back("--allowedTools");
    for (const auto& tool : request.allowed_tools) {
      bool admitted = listed(kAnyFolderTools, tool) || mcp_tool_name(tool) ||
                      (project_folder && listed(kProjectTools, tool));
      if (!admitted) return fail("strumento non permesso: " + quoted_literal(tool));
      args.push_back(tool);
    }
  }
  // Runs read and edit outside text (customer notes, page HTML): whatever
  // they were told, they never write the files above.
  args.push_back("--disallowedTools");
  for (std::string_view tool : {"Edit", "Write"}) {
    for (std::string_view path : kGuardedPaths)
      args.push_back(std::string(tool) + "(" + std::string(path) + ")");
  }
  // Only settings the app wrote are loaded: the user's own, and in a project
  // folder (made by the app, with its instructions and skill) the project's.
  // A review workspace or a folder the user picked may hold settings nobody
  // here wrote.
  args.insert(args.end(), {"--setting-sources", project_folder ? "user,project" : "user"});
  return args;
}

Result<std::uint32_t> claude_run(const shell::ShellHandle& shell, const RunRequest& request,
                                 shell::TextChannel channel) {
  auto folder = workdir(shell, request.cwd);
  if (!folder) return fail(folder.error());
  auto args = run_args(request, folder->project);
  if (!args) return fail(args.error());
  return spawn_run(*args, folder->folder, request.prompt, {}, std::move(channel));
}

}  // namespace quilo::claude

#pragma once
// The tool's MCP servers and plug-ins.
//
// claude_mcp_servers() -> [McpServer]          every failure: []
// claude_plugins() -> [plug-in id]             every failure: []
// claude_mcp_add(name, url, key) -> null
//   Errors: "invalid server name: <quoted>"; "invalid address: <quoted>";
//   "invalid key" (the key is never shown); kNotInstalled;
//   "Claude Code non ha risposto in tempo: riprova tra poco";
//   the tool's standard error, trimmed.
// claude_mcp_remove(name) -> null
//   Errors: "invalid server name: <quoted>"; kNotInstalled.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace quilo::claude {

struct McpServer {
  std::string name;
  std::string url;
  bool connected = false;
  friend bool operator==(const McpServer&, const McpServer&) = default;
};
void to_json(OrderedJson& out, const McpServer& server);

// The build's MCP key prefix (three lower-case letters and "_").
std::string_view mcp_key_prefix();

Result<void> server_name(std::string_view name);
// The ten arguments of the add call.
Result<std::vector<std::string>> mcp_add_args(std::string_view name, std::string_view url,
                                              std::string_view key);
std::optional<McpServer> parse_mcp_list(std::string_view line);
std::vector<McpServer> parse_mcp_output(std::string_view output);
std::vector<std::string> parse_plugins(std::string_view output);

// The compact --mcp-config text naming one HTTP server whose Authorization
// header refers to `key_variable` in the tool's environment (the key itself
// never stands on the command line): {"mcpServers":{name:{"headers":
// {"Authorization":"Bearer ${VAR}"},"type":"http","url":url}}}.
std::string mcp_config(std::string_view name, std::string_view url, std::string_view key_variable);

// True for Unicode white space or a control character (C0, DEL, C1).
bool white_or_control(std::string_view text);

std::vector<McpServer> mcp_servers();
std::vector<std::string> plugins();
Result<void> mcp_add(std::string_view name, std::string_view url, std::string_view key);
Result<void> mcp_remove(std::string_view name);

}  // namespace quilo::claude

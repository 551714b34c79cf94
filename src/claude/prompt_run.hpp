#pragma once
// claude_prompt_run(run: PromptRun {text, name, url, key} or an array of
// those four, onEvent: text channel) -> run id
// A streamed run whose only tools are those of one MCP server; the key reaches
// the tool only through QUILO_MCP_KEY.
// Errors: "the prompt is empty"; the texts of mcp_add_args; the system text
// when the working folder cannot be made; spawn_run's texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/event_channel.hpp"

namespace quilo::claude {

struct PromptRun {
  std::string text;
  std::string name;
  std::string url;
  std::string key;
};
void from_json(const Json& value, PromptRun& run);

std::vector<std::string> prompt_run_args(std::string_view name, std::string_view url);
Result<std::uint32_t> prompt_run(const PromptRun& run, shell::TextChannel channel);

}  // namespace quilo::claude

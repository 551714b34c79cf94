/*
 * Decodes a prompt record, checks it and starts a streamed run from it. The checks come before
 * private_folder, so a refused request creates no folder. The prompt text and the key go to
 * spawn_run beside the argument list, not in it.
 */
#include "claude/prompt_run.hpp"

#include "common/text.hpp"
#include "claude/mcp.hpp"
#include "claude/private_folder.hpp"
#include "claude/record.hpp"
#include "claude/runs.hpp"

namespace quilo::claude {

namespace {

constexpr std::string_view kSystemAddition =
    "Stai eseguendo un prompt che il cliente ha lanciato con un clic dall'app Quilo: nessuno può risponderti "
    "mentre lavori, quindi non fare domande di chiarimento. Usa gli strumenti a disposizione quando servono "
    "e "
    "chiudi con il risultato in markdown, in italiano, senza preamboli.";

}  // namespace

void from_json(const Json& value, PromptRun& run) {
  // The order of these names fixes the indexes below and the order of the array form.
  RecordReader reader(value, "PromptRun", {"text", "name", "url", "key"});
  run.text = reader.text(0);
  run.name = reader.text(1);
  run.url = reader.text(2);
  run.key = reader.text(3);
}

std::vector<std::string> prompt_run_args(std::string_view name, std::string_view url) {
  // The variable named in mcp_config must be the one prompt_run sets. The server name must also be
  // the same in the configuration and in the last rule: "shop" gives "mcp__shop".
  return {"-p",
          "--output-format",
          "stream-json",
          "--verbose",
          "--no-session-persistence",
          "--strict-mcp-config",
          "--mcp-config",
          mcp_config(name, url, "QUILO_MCP_KEY"),
          "--append-system-prompt",
          std::string(kSystemAddition),
          "--tools",
          "",
          "--allowedTools",
          "mcp__" + std::string(name)};
}

Result<std::uint32_t> prompt_run(const PromptRun& run, shell::TextChannel channel) {
  if (is_blank(run.text)) return fail("the prompt is empty");
  if (auto checked = mcp_add_args(run.name, run.url, run.key); !checked) return fail(checked.error());
  auto folder = private_folder("quilo-prompt-runs");
  if (!folder) return fail(folder.error());
  return spawn_run(prompt_run_args(run.name, run.url), *folder, run.text, {{"QUILO_MCP_KEY", run.key}},
                   std::move(channel));
}

}  // namespace quilo::claude

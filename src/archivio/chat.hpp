#pragma once
// Questions to the archive through the `claude` tool, whose only tools are the
// engine's MCP server; anonymised runs keep a per-conversation map and terms
// file under anon/.
//
// chat(shell, state, run, channel) -> the run id (stop it with claude_stop)
//   "la domanda è vuota"        the text is only white space
//   "modello non valido"        not exactly haiku, sonnet or opus
//   "Il motore dell'Vavezoru è spento", the archive folder's error,
//   "Il motore dell'Vavezoru non è installato"
//   "conversazione non valida"  (anonymising only) not 1-64 of [A-Za-z0-9-]
//   the system's text for the terms file or the work folder; spawn_run's texts
// reveal(shell, conversation, text) -> Revealed (a missing or malformed map
//   is no error)                "conversazione non valida"
// forget(shell, conversation) -> deletes the map and terms, creating nothing
//   (the anon folder stays gone after "delete all"); an invalid id does nothing
// anon_paths(shell, conversation) -> {map, terms}; creates anon/
//
// The token reaches the tool only through QUILO_ARCHIVIO_TOKEN; the MCP
// configuration names the variable, not its value. Runs work in a private
// per-user folder (0700), never a fixed name in the shared temporary folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archivio/vavezoru.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/event_channel.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::archivio {

struct ChatRun {
  std::string text;
  std::string model;
  std::string conversation;
  bool anonymize = false;
  std::vector<std::string> terms;
};
// An object (unknown keys ignored) or an array of 4 or 5 members in order.
void from_json(const Json& json, ChatRun& run);

struct Revealed {
  std::string text;
  std::uint64_t hidden = 0;
};
void to_json(OrderedJson& out, const Revealed& revealed);

struct AnonPaths {
  std::filesystem::path map;
  std::filesystem::path terms;
};

Result<std::uint32_t> chat(const shell::ShellHandle& shell, Vavezoru& state, const ChatRun& run,
                           shell::TextChannel channel);
Result<Revealed> reveal(const shell::ShellHandle& shell, const std::string& conversation,
                        const std::string& text);
Result<void> forget(const shell::ShellHandle& shell, const std::string& conversation);
Result<AnonPaths> anon_paths(const shell::ShellHandle& shell, const std::string& conversation);

bool valid_conversation(std::string_view id);
// The "--mcp-config" text: compact JSON, keys in byte order.
std::string mcp_config(const std::filesystem::path& engine, const std::vector<std::string>& engine_args);
// The private folder both chat and tagging runs work in.
Result<std::filesystem::path> work_folder();

}  // namespace quilo::archivio

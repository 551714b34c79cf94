#pragma once
// Runs of the `claude` tool that other areas start and stop.
//
// spawn_run(args, folder, prompt, env, channel) -> run id
//   Starts the tool in a process group of its own (PATH and environment as
//   claude_command), writes the prompt to its standard input and closes it,
//   registers the run and streams it on `channel`, one JSON text per message:
//     every non-blank standard-output line, unchanged;
//     {"text":<line>,"type":"app.stderr"} for every non-blank standard-error line;
//     {"code":<exit code or null>,"type":"app.exit"} once, after the tool ended
//       (null when a signal ended it). Standard error may still trail it.
//   Output stops being forwarded at the first line that is not valid UTF-8.
//   Errors: "Claude Code non è installato su questo computer";
//           "Claude Code non parte: <system text>";
//           the system text of a failed prompt write, or kPromptNotRead when
//           the tool took no input for 30 s (the started tool is then stopped
//           and nothing is sent on the channel).
//   Blocking while the prompt is written: call it off the main thread.
//
// stop_run(id) -> null                         (the command claude_stop)
//   Errors: "la sessione è già finita" (unknown, ended, or a print-mode id);
//           the system text when `kill` cannot start;
//           "non riusciamo a fermarla (exit status: <n>)" when `kill` fails.
//
// run_print(args, folder, input, env, limit) -> standard output
//   Blocking; call it on the blocking pool. The same start as spawn_run, polled
//   every 100 ms. Errors: the two start texts above; a failed input write's
//   system text; kPromptNotRead when the input is not taken within the limit; the last line of standard error
//   when the tool fails or is stopped, "Claude Code non ha risposto" when that is empty; "Claude Code non ha
//   risposto in tempo" at the limit (the group is killed).
//
// stop_prints()   SIGTERM to the group of every running print-mode run.
// stop_all()      every streamed run, then stop_prints(); never fails; for the
//                 exit handler.
//
// Run ids come from one counter for both kinds, starting at 1.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "shell/event_channel.hpp"

namespace quilo::claude {

inline constexpr std::string_view kPromptNotRead = "Claude Code non ha letto il prompt in tempo";

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

Result<std::uint32_t> spawn_run(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                const std::string& prompt, const EnvPairs& env, shell::TextChannel channel);
Result<void> stop_run(std::uint32_t id);
void stop_all();

Result<std::string> run_print(const std::vector<std::string>& args, const std::filesystem::path& folder,
                              const std::string& input, const EnvPairs& env, std::chrono::milliseconds limit);
void stop_prints();

// `kill -TERM` to the process group `pgid`; the texts of stop_run.
Result<void> kill_tree(std::uint32_t pgid);

// {"type": kind} with every member of `value` when it is an object, compact,
// keys in byte order.
std::string app_line(std::string_view kind, const Json& value);

}  // namespace quilo::claude

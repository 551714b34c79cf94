#pragma once
// claude_open_terminal(job) -> null
// Opens the user's terminal emulator running one prepared shell command and
// does not wait for it: job {"kind":"install"} runs the vendor's install
// script through curl and bash, {"kind":"login"} runs `claude`,
// {"kind":"resume","cwd":..,"session":..} runs `cd '<cwd>' && claude --resume
// <session>`. The terminal is x-terminal-emulator, else the first of the
// common emulators found in the app's PATH; the command runs in `sh -c`
// wrapped so that the window stays open after it ends.
// Errors: the argument error for a bad job ("unknown variant `update`,
// expected one of `install`, `login`, `resume`"); "sessione non valida";
// the system text when no terminal can be started ("No such file or
// directory" when none is installed); "Il Terminale non si è aperto." when the
// terminal fails within its first 300 ms.
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace quilo::claude {

struct TerminalJob {
  enum class Kind { install, login, resume } kind = Kind::login;
  std::string cwd;
  std::string session;
};
void from_json(const Json& value, TerminalJob& job);

// The shell command the terminal runs, or "sessione non valida".
Result<std::string> terminal_command(const TerminalJob& job);
// `text` between single quotes, each ' written as '\''.
std::string shell_quoted(std::string_view text);
// The terminal program's arguments that run `command` in `sh -c`.
std::vector<std::string> terminal_args(std::string_view terminal, const std::string& command);

Result<void> open_terminal(const TerminalJob& job);

}  // namespace quilo::claude

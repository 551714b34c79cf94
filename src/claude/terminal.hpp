#pragma once
// claude_open_terminal(job) -> null
// Opens the user's terminal emulator running one prepared shell command and
// does not wait for it: job {"kind":"install"} runs the vendor's install
// script through curl and bash, {"kind":"login"} runs `claude`,
// {"kind":"resume","cwd":..,"session":..} runs `claude --resume <session>` in
// the folder <cwd>. The terminal is x-terminal-emulator, else the first of the
// common emulators found in the app's PATH; the command runs in the user's
// login shell, started from `/bin/sh -c` with the folder, the shell and the
// command as positional arguments, and the window stays open after it ends.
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

// The command the login shell runs, or "sessione non valida".
Result<std::string> terminal_command(const TerminalJob& job);
// The terminal program's arguments that run `command` in the login shell,
// in `folder` when given.
std::vector<std::string> terminal_args(std::string_view terminal, const std::string& command,
                                       const std::optional<std::string>& folder);

Result<void> open_terminal(const TerminalJob& job);

}  // namespace quilo::claude

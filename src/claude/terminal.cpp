#include "claude/terminal.hpp"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <thread>

#include "claude/record.hpp"
#include "app_context.hpp"
#include "claude/tool.hpp"
#include "process/child.hpp"
#include "process/drain.hpp"
#include "process/search_path.hpp"

namespace quilo::claude {

namespace {

// Terminal emulators and how each is told to run a program with arguments.
struct Emulator {
  std::string_view name;
  std::vector<std::string_view> run_flag;  // before the program
};

const std::array<Emulator, 9>& emulators() {
  static const std::array<Emulator, 9> list = {{
      {"x-terminal-emulator", {"-e"}},  // Debian's choice of the user's terminal
      {"gnome-terminal", {"--"}},
      {"konsole", {"-e"}},
      {"xfce4-terminal", {"-x"}},
      {"mate-terminal", {"-x"}},
      {"kitty", {}},
      {"alacritty", {"-e"}},
      {"foot", {}},
      {"xterm", {"-e"}},
  }};
  return list;
}

std::optional<std::filesystem::path> in_path(std::string_view name) {
  const char* path = ::getenv("PATH");
  std::string_view entries = path ? path : "";
  while (!entries.empty()) {
    auto colon = entries.find(':');
    std::filesystem::path candidate = std::filesystem::path(entries.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
      return candidate;
    if (colon == std::string_view::npos) break;
    entries.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

bool session_chars(std::string_view session) {
  return !session.empty() && std::all_of(session.begin(), session.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace

void from_json(const Json& value, TerminalJob& job) {
  if (!value.is_object()) {
    RecordReader::refuse("invalid type: " + RecordReader::kind_of(value) +
                         ", expected internally tagged enum TerminalJob");
  }
  auto kind = value.find("kind");
  if (kind == value.end()) RecordReader::refuse("missing field `kind`");
  if (!kind->is_string())
    RecordReader::refuse("invalid type: " + RecordReader::kind_of(*kind) + ", expected variant identifier");
  const auto& name = kind->get_ref<const std::string&>();
  if (name == "install") {
    job = {TerminalJob::Kind::install, {}, {}};
  } else if (name == "login") {
    job = {TerminalJob::Kind::login, {}, {}};
  } else if (name == "resume") {
    RecordReader reader(value, "TerminalJob::Resume", {"cwd", "session"});
    job.kind = TerminalJob::Kind::resume;
    job.cwd = reader.text(0);
    job.session = reader.text(1);
  } else {
    RecordReader::refuse("unknown variant `" + name + "`, expected one of `install`, `login`, `resume`");
  }
}

Result<std::string> terminal_command(const TerminalJob& job) {
  switch (job.kind) {
    case TerminalJob::Kind::install:
      return "curl -fsSL " + std::string(app_context::claude_install_url) + " | bash";
    case TerminalJob::Kind::login:
      return std::string("claude");
    case TerminalJob::Kind::resume:
      if (!session_chars(job.session)) return fail("sessione non valida");
      // The session id is letters, digits and "-" only: safe in any shell.
      return "claude --resume " + job.session;
  }
  return fail("sessione non valida");
}

std::vector<std::string> terminal_args(std::string_view terminal, const std::string& command,
                                       const std::optional<std::string>& folder) {
  std::vector<std::string> args;
  for (const auto& emulator : emulators()) {
    if (emulator.name == terminal) args.assign(emulator.run_flag.begin(), emulator.run_flag.end());
  }
  // /bin/sh takes the folder, the login shell and the command as positional
  // arguments, so no quoting of ours meets a shell that reads it otherwise
  // (fish has no '\'' escape). The user's login shell runs the command, so
  // that `claude`, `curl` and `bash` are found on the user's own PATH, then
  // stays for the user.
  args.insert(args.end(),
              {"/bin/sh", "-c",
               folder ? R"(cd -- "$1" && "$2" -lc "$3"; exec "$2" -l)" : R"("$2" -lc "$3"; exec "$2" -l)",
               "quilo-terminal", folder.value_or(""), process::login_shell().string(), command});
  return args;
}

Result<void> open_terminal(const TerminalJob& job) {
  auto command_text = terminal_command(job);
  if (!command_text) return fail(command_text.error());
  std::optional<std::filesystem::path> terminal;
  std::string_view terminal_name;
  for (const auto& emulator : emulators()) {
    if ((terminal = in_path(emulator.name))) {
      terminal_name = emulator.name;
      break;
    }
  }
  if (!terminal) return fail(process::system_text(ENOENT));
  process::Command command;
  command.program = *terminal;
  const bool resume = job.kind == TerminalJob::Kind::resume;
  command.args = terminal_args(terminal_name, *command_text, resume ? std::optional(job.cwd) : std::nullopt);
  command.env.remove_if(nesting_variable);
  // A group of its own: signals meant for the app's group (a Ctrl-C where the
  // app was started) do not close the user's terminal.
  command.own_group = true;
  // The user's window: it stays when the app ends, whichever way.
  command.ends_with_app = false;
  auto child = process::spawn(std::move(command));
  if (!child) return fail(child.error());
  // A terminal that cannot open its window fails at once; one that opened
  // keeps running and is not waited for (its Child reaps it in the background).
  // The look is short because the command runs on the main thread.
  auto deadline = process::Clock::now() + std::chrono::milliseconds(300);
  while (process::Clock::now() < deadline) {
    auto status = child->ended();
    if (!status) break;
    if (*status) {
      if (!(*status)->success()) return fail("Il Terminale non si è aperto.");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return {};
}

}  // namespace quilo::claude

// Terminal jobs: the command lines, their quoting through a real shell, and
// opening a (stand-in) terminal emulator.
#include <gtest/gtest.h>

#include <fstream>

#include "claude/run_helpers.hpp"
#include "claude/terminal.hpp"
#include "process/process.hpp"
#include "support/process_probe.hpp"

namespace quilo::claude {
namespace {

using testing::invoke;
using testing::Settled;
using testing::TestShell;

TEST(TerminalJob, CommandsByKind) {
  // The session is the only part of a job that enters the command text, so anything that could
  // split it or add to it is refused: an empty value, a space, a semicolon, a letter outside
  // ASCII. The folder is left out of the command, which is why `/a/l'amico` needs no quoting here.
  struct Case {
    TerminalJob job;
    Result<std::string> command;
  } cases[] = {
      {{TerminalJob::Kind::install, "", ""}, "curl -fsSL https://claude.ai/install.sh | bash"},
      {{TerminalJob::Kind::login, "", ""}, "claude"},
      {{TerminalJob::Kind::resume, "/home/me/Sito", "0f3c2a9e-1b2d"}, "claude --resume 0f3c2a9e-1b2d"},
      {{TerminalJob::Kind::resume, "/a/l'amico", "abc"}, "claude --resume abc"},
      {{TerminalJob::Kind::resume, "/a", ""}, fail("sessione non valida")},
      {{TerminalJob::Kind::resume, "/a", "a b"}, fail("sessione non valida")},
      {{TerminalJob::Kind::resume, "/a", "a;rm"}, fail("sessione non valida")},
      {{TerminalJob::Kind::resume, "/a", "caf\u00e9"}, fail("sessione non valida")},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_command(c.job), c.command);
}

// The folder never enters a text some shell parses: the login shell (here a
// script that prints where it runs and what it was given) gets only the
// command, whatever shell it is.
TEST(TerminalJob, TheShellReceivesTheFolderNameUnchanged) {
  testing::TempDir dir;
  const auto login = dir.path() / "login-shell";
  {
    // The inner block closes the file before it is run: Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream script(login);
    // Prints two lines, the working folder and the command, but only when called with `-lc`. The
    // second start of the login shell, with `-l` alone, therefore adds nothing to the output.
    script << "#!/bin/sh\nif [ \"$1\" = -lc ]; then pwd; printf '%s\\n' \"$2\"; fi\n";
  }
  // The stream created the file without execute permission.
  std::filesystem::permissions(login, std::filesystem::perms::owner_all);
  testing::ScopedEnv shell_env("SHELL", login.string());
  // Each name holds something a shell would act on if the folder were pasted into its text:
  // quotes, a backslash, a command substitution, separators or a dash.
  for (const std::string name : {"l'amico", "say \"hi\"", "back\\slash", "$(touch pwned)", "semi;colon & amp",
                                 "-dash", "it's 'quoted'"}) {
    auto folder = dir.path() / name;
    std::filesystem::create_directories(folder);
    auto args = terminal_args("no-emulator", "claude --resume ab-12", folder.string());
    process::Command command;
    // The first element is the program and the rest are its arguments, so the command line runs
    // directly, with no terminal window in between.
    command.program = args.front();
    command.args.assign(args.begin() + 1, args.end());
    command.in = process::Stdio::null;
    command.out = process::Stdio::pipe;
    auto child = process::spawn(std::move(command));
    ASSERT_TRUE(child);
    std::string printed;
    // The output is read to its end before the wait, so the child cannot get stuck on a full pipe.
    process::read_all(child->take_stdout(), printed);
    ASSERT_TRUE(child->wait());
    EXPECT_EQ(printed, folder.string() + "\nclaude --resume ab-12\n") << name;
  }
  // `touch` would have left this file in the test's working folder if the substitution in the
  // fourth name had been carried out.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(TerminalJob, OpensTheTerminalWithTheLoginShellRunningTheCommand) {
  TestShell shell;
  testing::TempDir dir;
  auto log = dir.path() / "terminal.args";
  testing::ScopedEnv path("PATH", std::string(QUILO_SOURCE_DIR) + "/testing/fake-terminal:/usr/bin:/bin");
  testing::ScopedEnv log_env("FAKE_TERMINAL_LOG", log.string());
  testing::ScopedEnv login("SHELL", "/bin/sh");
  auto answer = invoke(shell, "claude_open_terminal",
                       Json{{"job", {{"kind", "resume"}, {"cwd", "/x/l'a"}, {"session", "ab-12"}}}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "null");
  ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(log); }));
  // The arguments are separated by NUL bytes, so spaces and quotes inside them stay visible. The
  // shell text is constant and the values follow it: `quilo-terminal` is `$0`, the folder `$1`,
  // the login shell `$2` and the command `$3`. After the command, or a failed `cd`, the `exec`
  // leaves a login shell open in the window.
  EXPECT_EQ(testing::split_nul(testing::read_text(log)),
            (std::vector<std::string>{"-e", "/bin/sh", "-c", R"(cd -- "$1" && "$2" -lc "$3"; exec "$2" -l)",
                                      "quilo-terminal", "/x/l'a", "/bin/sh", "claude --resume ab-12"}));

  testing::ScopedEnv failing("FAKE_TERMINAL_EXIT", "3");
  auto failed = invoke(shell, "claude_open_terminal", Json{{"job", {{"kind", "login"}}}});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "Il Terminale non si è aperto.");
}

TEST(TerminalJob, BadJobsAndNoTerminal) {
  TestShell shell;
  // The first four jobs fail while the arguments are read, so their text names the argument and
  // the command. The last has the right shape and fails only at the session check, with that
  // check's own text.
  struct Case {
    Json job;
    std::string error;
  } cases[] = {
      {{{"kind", "update"}},
       "invalid args `job` for command `claude_open_terminal`: unknown variant `update`, expected one of "
       "`install`, "
       "`login`, `resume`"},
      {Json::object(), "invalid args `job` for command `claude_open_terminal`: missing field `kind`"},
      {{{"kind", "resume"}, {"cwd", "/a"}},
       "invalid args `job` for command `claude_open_terminal`: missing field `session`"},
      {{{"kind", "resume"}, {"cwd", 1}, {"session", "a"}},
       "invalid args `job` for command `claude_open_terminal`: invalid type: integer `1`, expected a string"},
      {{{"kind", "resume"}, {"cwd", "/a"}, {"session", "a b"}}, "sessione non valida"},
  };
  for (const auto& c : cases) {
    auto answer = invoke(shell, "claude_open_terminal", Json{{"job", c.job}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Settled::Kind::error);
    EXPECT_EQ(answer->text, c.error) << c.job.dump();
  }
  testing::TempDir empty;
  // The login job is valid and `PATH` holds one empty folder, so the error can only come from
  // finding no emulator to start.
  testing::ScopedEnv path("PATH", empty.path().string());
  auto none = invoke(shell, "claude_open_terminal", Json{{"job", {{"kind", "login"}}}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->text, "No such file or directory");
}

}  // namespace
}  // namespace quilo::claude

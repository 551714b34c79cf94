/*
 * Exercises the os and process plug-ins through call_plugin, so each command passes the real
 * registry and capability check, and compares the answers with expected text. os_version is also
 * called directly on files written to a temporary folder. The relaunch test forks first, because a
 * successful relaunch replaces the calling process and would take the test runner with it.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "plugins/plugin_call.hpp"
#include "shell/plugins/os_plugin.hpp"
#include "shell/plugins/process_plugin.hpp"
#include "support/test_shell.hpp"

namespace quilo::shell {
namespace {

using testing::call_plugin;
using testing::PluginAnswer;

TEST(OsPlugin, PlatformAndVersionFromOsRelease) {
  testing::TempDir dir;
  // The kernel release is the expected fallback when VERSION_ID is absent or empty, or the file
  // does not exist.
  utsname names{};
  ::uname(&names);
  struct Case {
    const char* content;
    std::string version;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12"},
      {"VERSION_ID=22.04\n", "22.04"},
      {"VERSION_ID='39'\n", "39"},
      {"NAME=Arch\n", names.release},  // rolling releases carry no VERSION_ID
      {"VERSION_ID=\"\"\n", names.release},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    std::ofstream(dir.path() / "os-release") << c.content;
    EXPECT_EQ(os_version(dir.path() / "os-release"), c.version);
  }
  EXPECT_EQ(os_version(dir.path() / "absent"), names.release);

  register_os_plugin();
  testing::TestShell shell;
  EXPECT_EQ(call_plugin(shell, "plugin:os|platform", Json::object()).text, "\"linux\"");
  auto version = call_plugin(shell, "plugin:os|version", Json::object());
  ASSERT_EQ(version.kind, PluginAnswer::Kind::json);
  EXPECT_FALSE(Json::parse(version.text).get<std::string>().empty());
  EXPECT_EQ(call_plugin(shell, "plugin:os|arch", Json::object()).text,
            "plugin:os|arch not allowed on window \"main\"");
}

TEST(ProcessPlugin, ExitAndRestartGoThroughTheShellsExitPath) {
  std::vector<int> exits;
  int restarts = 0;
  // Both callbacks capture this test's locals by reference, so they must not be called after the
  // test returns.
  register_process_plugin({[&](int code) { exits.push_back(code); },
                           [&]() -> Result<void> {
                             ++restarts;
                             return fail("cannot restart /x: No such file or directory");
                           }});
  testing::TestShell shell;
  struct Case {
    Json arguments;
    const char* answer;
    std::vector<int> exits;
  };
  // The expected exits add up over the cases: no code counts as 0, then 3 is appended. The string
  // "3" is refused before the callback runs, so the list stays {0, 3}.
  const Case cases[] = {
      {Json::object(), "null", {0}},
      {{{"code", 3}}, "null", {0, 3}},
      {{{"code", "3"}}, "argument code must be a whole number", {0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(call_plugin(shell, "plugin:process|exit", c.arguments).text, c.answer);
    EXPECT_EQ(exits, c.exits);
  }
  auto restart = call_plugin(shell, "plugin:process|restart", Json::object());
  EXPECT_EQ(restart.text, "cannot restart /x: No such file or directory");
  EXPECT_EQ(restarts, 1);
}

// A real relaunch: a child process remembers a launch and replaces itself.
TEST(Relaunch, ReplacesTheProcessWithTheRememberedProgram) {
  testing::TempDir dir;
  auto marker = dir.path() / "relaunched";
  auto pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // With sh -c, the words after the script become $0, $1 and $2, so the shell writes "first
    // second" into the marker file.
    remember_launch("/bin/sh", {"sh", "-c", "echo \"$0 $1\" > \"$2\"", "first", "second", marker.string()});
    // This returns only on failure, and the child then leaves with a non-zero code that the
    // parent's check for 0 catches.
    auto failed = relaunch_self();
    ::_exit(failed ? 98 : 99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "first second");

  remember_launch(dir.path() / "missing", {"missing"});
  auto failed = relaunch_self();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "cannot restart " + (dir.path() / "missing").string() + ": No such file or directory");
}

}  // namespace
}  // namespace quilo::shell

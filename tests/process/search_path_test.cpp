// The login shell's PATH and the PATH children get.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "process/process.hpp"
#include "support/temp_dir.hpp"

namespace quilo::process {
namespace {

using namespace std::chrono_literals;

// A stand-in login shell: a script that ignores "-lc ..." and runs `body`.
std::filesystem::path fake_shell(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& body) {
  auto path = dir / name;
  // The temporary stream is closed at the end of this statement. The script is therefore complete,
  // and no longer open for writing, when it is made executable and run.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(LoginPath, ReadsWhatTheShellPrints) {
  quilo::testing::TempDir dir;
  // White space is cut at both ends but kept inside, so a greeting before the path stays in the
  // answer: "Welcome!\n/a". Blank output and bytes that are not UTF-8 count as no path, while exit
  // status 7 after "/a:/b" changes nothing.
  struct Case {
    const char* body;
    std::optional<std::string> path;
  } cases[] = {
      {"printf '\\n\\n/a:/b\\n\\n'", "/a:/b"},
      {"printf /a:/b; exit 7", "/a:/b"},
      {"echo 'Welcome!'; printf /a", "Welcome!\n/a"},
      {"printf '  \\n\\t'", std::nullopt},
      {"printf '/a\\377'", std::nullopt},
      {"exit 1", std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto shell = fake_shell(dir.path(), "shell" + std::to_string(n++), c.body);
    EXPECT_EQ(query_login_path(shell, 5s), c.path) << c.body;
  }
}

TEST(LoginPath, TheRealShellIsAskedWithLoginAndCommandArguments) {
  // /bin/sh as a login shell prints a PATH of its own making.
  auto path = query_login_path("/bin/sh", 5s);
  ASSERT_TRUE(path);
  EXPECT_NE(path->find("/bin"), std::string::npos);
}

TEST(LoginPath, ASlowShellIsKilledAtTheLimit) {
  quilo::testing::TempDir dir;
  // exec makes the shell itself the sleeping process, so killing that one process leaves no sleep
  // behind.
  auto shell = fake_shell(dir.path(), "slow", "exec sleep 30");
  auto started = Clock::now();
  EXPECT_EQ(query_login_path(shell, 300ms), std::nullopt);
  EXPECT_LT(Clock::now() - started, 3s);
}

TEST(LoginPath, MissingShellGivesNothing) {
  EXPECT_EQ(query_login_path("/nonexistent/shell", 5s), std::nullopt);
}

TEST(LoginShell, ShellVariableThenPasswordDatabase) {
  const char* saved = ::getenv("SHELL");
  // Copied into a string because the setenv calls below may invalidate the pointer getenv
  // returned.
  std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("SHELL", "/usr/bin/fancy-shell", 1);
  EXPECT_EQ(login_shell(), "/usr/bin/fancy-shell");
  // An empty value and one that is not UTF-8 are both passed over, and another non-empty shell is
  // answered instead.
  for (const char* unusable : {"", "/bin/\xFF"}) {
    ::setenv("SHELL", unusable, 1);
    auto shell = login_shell();
    EXPECT_NE(shell, unusable);
    EXPECT_FALSE(shell.empty());
  }
  ::unsetenv("SHELL");
  EXPECT_FALSE(login_shell().empty());
  // Puts the variable back for later tests in this process. If it was unset at the start, the
  // unsetenv above has already left it that way.
  if (previous) ::setenv("SHELL", previous->c_str(), 1);
}

TEST(JoinPaths, LoginFirstThenInherited) {
  using Opt = std::optional<std::string>;
  // The colon appears only between two present parts: "/a" with nothing inherited stays "/a", not
  // "/a:". Two absent parts give an absent result, not an empty string.
  struct Case {
    Opt login, inherited, joined;
  } cases[] = {
      {"/a:/b", "/c", "/a:/b:/c"},
      {std::nullopt, "/c", "/c"},
      {"/a", std::nullopt, "/a"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(join_paths(c.login, c.inherited), c.joined);
}

TEST(SpawnPath, IsComputedOnceAndEndsWithTheInheritedPath) {
  const char* inherited = ::getenv("PATH");
  ASSERT_NE(inherited, nullptr);
  auto path = spawn_path();
  ASSERT_TRUE(path);
  // The inherited PATH comes last, so folders of the login shell's PATH are searched before it.
  EXPECT_TRUE(path->ends_with(inherited));
  // Equal addresses show that both calls return a reference to one stored object, not a fresh
  // result.
  EXPECT_EQ(&login_path(), &login_path());
}

}  // namespace
}  // namespace quilo::process

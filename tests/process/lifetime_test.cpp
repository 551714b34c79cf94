// Children end with the application however it ends (SIGKILL, a fatal signal,
// a normal return), grandchildren of their groups included; a child the user
// keeps stays. The application is tests/process/lifetime_probe.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "process/process.hpp"
#include "support/process_probe.hpp"

namespace quilo::process {
namespace {

using testing::eventually;
using testing::group_alive;

bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z' &&
         line[close + 2] != 'X';
}

struct Started {
  pid_t group = 0, lone = 0, kept = 0;
};

// Runs the probe app in `mode` until it has started its children, then lets
// it end its own way, or with `kill_with`.
void run_probe(const char* mode, int kill_with, Started& started) {
  Command command;
  command.program = QUILO_BINARY_DIR "/tests/process/lifetime_probe";
  command.args = {mode};
  command.in = Stdio::pipe;
  command.out = Stdio::pipe;
  auto probe = spawn(std::move(command));
  ASSERT_TRUE(probe) << probe.error();
  Fd go = probe->take_stdin();  // closed: the probe ends its own way
  std::string first;
  (void)read_lines(probe->take_stdout(), [&](std::string_view line) {
    first = line;
    return false;
  });
  std::istringstream(first) >> started.group >> started.lone >> started.kept;
  ASSERT_GT(started.kept, 1) << "probe printed: " << first;
  ASSERT_TRUE(group_alive(started.group));

  go.reset();
  if (kill_with != 0) ::kill(probe->pid(), kill_with);
  ASSERT_TRUE(probe->wait());
}

TEST(ChildrenEndWithTheApp, HoweverTheAppEnds) {
  struct Case {
    const char* mode;
    int kill_with;  // 0: the probe ends by itself
  } cases[] = {
      {"wait", SIGKILL},
      {"churn-wait", SIGKILL},
      {"exit", 0},
      {"fault", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Started started;
    run_probe(c.mode, c.kill_with, started);
    if (::testing::Test::HasFatalFailure()) return;

    EXPECT_TRUE(eventually([&] { return !group_alive(started.group); }, std::chrono::seconds(5)))
        << "a process of the group (grandchild included) outlived the app";
    EXPECT_TRUE(eventually([&] { return !process_alive(started.lone); }, std::chrono::seconds(5)))
        << "the lone child outlived the app";
    EXPECT_TRUE(group_alive(started.kept)) << "the kept child was stopped";
    ::kill(-started.kept, SIGKILL);
  }
}

// The next start signals only what it starts itself: neither a process of
// someone else nor the child the last run left to the user.
TEST(ChildrenEndWithTheApp, ANextStartLeavesAloneWhatItDidNotStart) {
  const pid_t outsider = ::fork();
  ASSERT_GE(outsider, 0);
  if (outsider == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_TRUE(eventually([&] { return ::getpgid(outsider) == outsider; }));

  Started killed, next;
  run_probe("wait", SIGKILL, killed);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(eventually([&] { return !group_alive(killed.group); }, std::chrono::seconds(5)));
  run_probe("exit", 0, next);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_TRUE(eventually([&] { return !group_alive(next.group); }, std::chrono::seconds(5)));

  EXPECT_TRUE(process_alive(outsider)) << "a process the app never started was stopped";
  EXPECT_TRUE(group_alive(killed.kept)) << "the last run's kept child was stopped";
  ::kill(-killed.kept, SIGKILL);
  ::kill(-next.kept, SIGKILL);
  ::kill(outsider, SIGKILL);
  ::waitpid(outsider, nullptr, 0);
}

}  // namespace
}  // namespace quilo::process

// Starting real children: streams, folder, environment, groups, what leaks.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "process/process.hpp"
#include "process/shell_command.hpp"
#include "support/process_probe.hpp"
#include "support/temp_dir.hpp"

namespace quilo::process {
namespace {

using testing::eventually;
using testing::group_alive;
using testing::shell_command;

// Reads until every write end of the pipe is closed, so it returns only once the child and
// whatever inherited the stream are done with it. The tests call it before wait, since a child
// with a full pipe could not end.
std::string read_everything(Fd fd) {
  std::string out;
  EXPECT_TRUE(read_all(fd, out));
  return out;
}

TEST(Spawn, MissingOrUnrunnableProgramFailsWithTheSystemText) {
  quilo::testing::TempDir dir;
  auto not_executable = dir.path() / "plain.txt";
  // A file made this way has no execute permission, so the system finds it but refuses to run it.
  std::ofstream(not_executable) << "text";
  struct Case {
    std::filesystem::path program;
    std::string text;
  } cases[] = {
      {dir.path() / "absent", "No such file or directory"},
      {not_executable, "Permission denied"},
  };
  for (const auto& c : cases) {
    Command command;
    command.program = c.program;
    // The failure to run the program comes back from spawn itself, not as a child that starts and
    // then exits with an error status. The text is the bare system message, without the program's
    // name.
    auto child = spawn(std::move(command));
    ASSERT_FALSE(child) << c.program;
    EXPECT_EQ(child.error(), c.text);
  }
}

TEST(Spawn, MissingWorkingFolderFailsBeforeTheProgramRuns) {
  auto command = shell_command("true");
  command.cwd = "/nonexistent/folder";
  auto child = spawn(std::move(command));
  ASSERT_FALSE(child);
  // /bin/sh does exist, so this text can only be about the folder, though it reads the same as for
  // a missing program.
  EXPECT_EQ(child.error(), "No such file or directory");
}

TEST(Spawn, PipesCarryInputAndBothOutputs) {
  auto command = shell_command("cat; echo oops >&2; exit 3");
  command.in = command.out = command.err = Stdio::pipe;
  auto child = spawn(std::move(command));
  ASSERT_TRUE(child) << child.error();
  {
    // cat ends only at the end of its input. The inner scope closes this descriptor after the
    // write; if it stayed open, cat would go on waiting and the read of standard output below
    // would never finish.
    Fd in = child->take_stdin();
    ASSERT_TRUE(write_all(in, "hello\n"));
  }
  // Reading one stream to its end before the other works because "oops\n" fits in the pipe. A
  // child that filled standard error first would block and never close its standard output.
  EXPECT_EQ(read_everything(child->take_stdout()), "hello\n");
  EXPECT_EQ(read_everything(child->take_stderr()), "oops\n");
  auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code(), 3);
  EXPECT_FALSE(status->success());
  EXPECT_EQ(status->describe(), "exit status: 3");
}

TEST(Spawn, WorkingFolderAndEnvironmentAreTheCommands) {
  quilo::testing::TempDir dir;
  ::setenv("QUILO_TEST_INHERITED", "kept", 1);
  ::setenv("QUILO_TEST_DOOMED", "gone", 1);
  // ${NAME-unset} prints "unset" only when the variable does not exist, not when it is empty, so
  // the test tells removal from blanking.
  auto command =
      shell_command("pwd; echo \"$QUILO_TEST_INHERITED|${QUILO_TEST_DOOMED-unset}|$QUILO_TEST_ADDED\"");
  command.cwd = dir.path();
  command.env = Environment::inherited();
  command.env.remove("QUILO_TEST_DOOMED");
  command.env.set("QUILO_TEST_ADDED", "first");
  // A second set of the same name replaces the first value, so the child sees "second".
  command.env.set("QUILO_TEST_ADDED", "second");
  command.out = Stdio::pipe;
  auto child = spawn(std::move(command));
  ASSERT_TRUE(child) << child.error();
  // The temporary folder's path may go through a symbolic link while the shell prints the resolved
  // path, so the expected path is resolved too.
  EXPECT_EQ(read_everything(child->take_stdout()),
            std::filesystem::canonical(dir.path()).string() + "\nkept|unset|second\n");
  ASSERT_TRUE(child->wait());
  ::unsetenv("QUILO_TEST_INHERITED");
  ::unsetenv("QUILO_TEST_DOOMED");
}

TEST(Spawn, NoDescriptorLeaksIntoTheChild) {
  // A descriptor opened without close-on-exec, as a library might.
  int leaky = ::open("/dev/null", O_RDONLY);
  // A number below 3 would mean that one of the test's standard streams was closed. The descriptor
  // would then pass for a stream the child is meant to have.
  ASSERT_GE(leaky, 3);
  auto command = shell_command("ls /proc/self/fd");
  command.out = Stdio::pipe;
  auto child = spawn(std::move(command));
  ASSERT_TRUE(child) << child.error();
  std::string listing = read_everything(child->take_stdout());
  ASSERT_TRUE(child->wait());
  ::close(leaky);
  // ls itself opens one descriptor for the listing (3); nothing else is there.
  EXPECT_EQ(listing, "0\n1\n2\n3\n");
}

TEST(Spawn, PassedDescriptorsArriveAsThreeAndFourAndNothingElseLeaks) {
  // The child lists its descriptors and echoes what it reads on 4 to 3, the
  // way a browser uses its debugging pipe pair.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 3);
  int to_child[2];
  int from_child[2];
  // Close-on-exec keeps the pipe ends themselves out of the child, so that it gets just the two
  // passed on purpose, under their new numbers.
  ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
  Fd child_reads(to_child[0]), we_write(to_child[1]), we_read(from_child[0]), child_writes(from_child[1]);

  // tr turns the line feeds of the listing into spaces, so the listing and the echoed input form a
  // single line on descriptor 3.
  auto command = shell_command("ls /proc/self/fd | tr '\\n' ' ' >&3; cat <&4 >&3");
  // The place in the list sets the number in the child, counted from 3. The ends are moved away
  // and not kept: while this process held child_writes open, the read of we_read below would never
  // reach its end.
  command.pass.push_back(std::move(child_writes));  // arrives as 3
  command.pass.push_back(std::move(child_reads));   // arrives as 4
  auto child = spawn(std::move(command));
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(write_all(we_write, "ping"));
  // Closes the last write end so that cat sees the end of its input and the child can finish.
  // Without it the next line would wait forever.
  we_write.reset();
  std::string out = read_everything(std::move(we_read));
  ASSERT_TRUE(child->wait());
  ::close(leaky);
  // ls opens one descriptor of its own for the listing (5).
  EXPECT_EQ(out, "0 1 2 3 4 5 ping");
}

TEST(Spawn, IgnoredSignalsOfTheAppDoNotReachTheChild) {
  // An ignored signal stays ignored across exec, unlike one with a handler, so the start of a
  // child has to reset it. The old setting is put back right after spawn, before an assertion can
  // leave the test.
  auto previous = ::signal(SIGPIPE, SIG_IGN);
  auto command = shell_command("sed -n 's/^SigIgn:\\t//p' /proc/self/status");
  command.out = Stdio::pipe;
  auto child = spawn(std::move(command));
  ::signal(SIGPIPE, previous);
  ASSERT_TRUE(child) << child.error();
  // SigIgn is a mask in hexadecimal, hence base 16. trim_white gives a view into the temporary
  // text, so the string is copied from it within the same expression.
  auto ignored = std::stoull(std::string(trim_white(read_everything(child->take_stdout()))), nullptr, 16);
  ASSERT_TRUE(child->wait());
  // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so bit 12 (0x1000) must be clear.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(Spawn, OwnGroupIsLedByTheChild) {
  for (bool own : {true, false}) {
    auto command = shell_command("ps -o pgid= -p $$");
    command.out = Stdio::pipe;
    command.own_group = own;
    auto child = spawn(std::move(command));
    ASSERT_TRUE(child) << child.error();
    std::string pgid = std::string(trim_white(read_everything(child->take_stdout())));
    ASSERT_TRUE(child->wait());
    if (own) {
      // A group has the pid of its leader as its id, so equality means that the child leads.
      // Without own_group it stays in the test's group.
      EXPECT_EQ(pgid, std::to_string(child->pid()));
    } else {
      EXPECT_EQ(pgid, std::to_string(::getpgrp()));
    }
  }
}

TEST(Spawn, SearchPathUsesTheAppsOwnPath) {
  Command command;
  // A name without a slash, which is found only through the search that the next line asks for.
  command.program = "true";
  command.search_path = true;
  auto child = spawn(std::move(command));
  ASSERT_TRUE(child) << child.error();
  auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
}

TEST(Child, TryWaitSeesTheEndAndKillAfterReapIsHarmless) {
  auto command = shell_command("exec sleep 30");
  auto child = spawn(std::move(command));
  ASSERT_TRUE(child) << child.error();
  auto running = child->try_wait();
  // The outer value tells whether the question could be answered, the inner one whether the child
  // has ended. Present outside and empty inside means that it is still running.
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->has_value());
  child->kill();
  auto status = child->wait();
  ASSERT_TRUE(status);
  // A child ended by a signal has no exit code, so callers must not expect one after a kill.
  EXPECT_EQ(status->code(), std::nullopt);
  EXPECT_EQ(status->signal(), SIGKILL);
  EXPECT_EQ(status->describe(), "signal: 9 (SIGKILL)");
  EXPECT_TRUE(child->reaped());
  child->kill();  // the pid may already belong to someone else: nothing is sent
  // The system hands out an end status once. The answer after the reaping therefore comes from
  // what the child object has kept.
  auto again = child->try_wait();
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->signal(), SIGKILL);
}

TEST(Child, AChildNobodyWaitsForIsReapedAnyway) {
  pid_t pid = 0;
  {
    // The child object goes away at the end of this scope without any wait, and just the pid is
    // kept to look for the process later.
    auto child = spawn(shell_command("exit 0"));
    ASSERT_TRUE(child) << child.error();
    pid = child->pid();
  }
  // Signal 0 sends nothing and only asks whether the pid exists. A process that has ended but is
  // not reaped still counts as existing, so a failure here shows the reaping and not merely the
  // end.
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; }));
}

TEST(Group, TerminateGroupEndsTheLeaderAndItsGrandchildren) {
  auto command = shell_command("sleep 30 & sleep 30 & echo started; wait");
  command.out = Stdio::pipe;
  command.own_group = true;
  auto child = spawn(std::move(command));
  ASSERT_TRUE(child) << child.error();
  Fd out = child->take_stdout();
  // The callback answers false on "started", which stops the reading. By then the shell has
  // launched both sleeps, so the signal below finds the whole group.
  read_lines(out, [](std::string_view line) { return line != "started"; });
  ASSERT_TRUE(group_alive(child->pid()));
  auto killed = terminate_group(child->pid());
  ASSERT_TRUE(killed) << killed.error();
  // This is the status of the kill command, while the wait below gives the status of the child it
  // ended.
  EXPECT_TRUE(killed->success());
  auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal(), SIGTERM);
  // The sleeps are children of the shell, not of the test, so wait cannot see them end and the
  // group is polled instead.
  EXPECT_TRUE(eventually([&] { return !group_alive(child->pid()); }));
}

TEST(Group, TargetsThatWouldReachEveryoneAreRefused) {
  // To kill, 0 means the caller's own group and -1 every process it may signal. Group 1 is written
  // as -1 as well, so it must be refused with them.
  for (long target : {-1L, 0L, 1L}) {
    auto killed = run_kill("TERM", target);
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error(), "not a process id: " + std::to_string(target));
  }
}

TEST(Group, KillReachesOnlyTheNamedGroup) {
  // A bystander in a group of its own must survive the stop of another group.
  auto bystander_command = shell_command("exec sleep 30");
  bystander_command.own_group = true;
  auto bystander = spawn(std::move(bystander_command));
  ASSERT_TRUE(bystander);
  auto target_command = shell_command("exec sleep 30");
  target_command.own_group = true;
  auto target = spawn(std::move(target_command));
  ASSERT_TRUE(target);
  ASSERT_TRUE(terminate_group(target->pid()));
  ASSERT_TRUE(target->wait());
  // An empty inner value means that the bystander still runs after the other group's leader has
  // been signalled and reaped.
  auto still = bystander->try_wait();
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->has_value());
  bystander->kill();
  ASSERT_TRUE(bystander->wait());
}

TEST(Group, TerminatingAGoneGroupReportsKillsStatus) {
  auto child = spawn(shell_command("exit 0"));
  ASSERT_TRUE(child);
  pid_t pid = child->pid();
  ASSERT_TRUE(child->wait());
  // The child led no group and is already reaped, so kill runs but finds no group of this id. That
  // is a value with a failed status, not an error of the call.
  auto killed = terminate_group(pid);
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_FALSE(killed->success());
  EXPECT_EQ(killed->describe(), "exit status: 1");
}

}  // namespace
}  // namespace quilo::process

// Short calls with a time limit against real children.
#include <gtest/gtest.h>

#include <fstream>

#include "process/process.hpp"
#include "process/shell_command.hpp"
#include "support/process_probe.hpp"
#include "support/temp_dir.hpp"

namespace quilo::process {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::group_alive;

// In a group of its own, so that the test can see whether anything is left.
Command shell_command(std::string script) { return testing::shell_command(std::move(script), true); }

// An empty string and an absent answer are different results. Exit status 1 after "x" still
// answers "x", and a shell that kills itself before printing answers "".
TEST(OutputWithin, AnswersStandardOutputWhateverTheExitStatus) {
  struct Case {
    const char* script;
    std::optional<std::string> answer;
  } cases[] = {
      {"printf x; exit 1", "x"},   {"printf 'two\\nlines\\n'", "two\nlines\n"},
      {"echo only-error >&2", ""}, {"printf '\\377\\376'", std::nullopt},  // not UTF-8
      {"kill -9 $$", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_within(shell_command(c.script), 5s), c.answer) << c.script;
  }
}

// A million bytes is far more than a pipe holds, so the child would block in its write if the call
// waited for its end before reading. The output has to be drained while the child runs.
TEST(OutputWithin, LargeOutputDoesNotStallTheChild) {
  auto answer = output_within(shell_command("head -c 1000000 /dev/zero | tr '\\0' a"), 10s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->size(), 1000000u);
}

TEST(OutputWithin, MissingProgramIsAbsentAtOnce) {
  Command command;
  command.program = "/nonexistent/program";
  auto started = Clock::now();
  EXPECT_EQ(output_within(std::move(command), 5s), std::nullopt);
  // The failed start has to be reported by itself: a call that sat out its limit would take 5s
  // here.
  EXPECT_LT(Clock::now() - started, 1s);
}

TEST(OutputWithin, SlowChildIsKilledAtItsLimitAndNothingIsLeft) {
  quilo::testing::TempDir dir;
  auto pid_file = dir.path() / "pid";
  for (auto limit : {0ms, 300ms}) {
    // $$ is the shell's pid and, as the shell leads its own group, the group id too. exec turns
    // that same process into sleep, so the pid in the file stays the right one.
    auto command = shell_command("echo $$ > " + pid_file.string() + "; exec sleep 30");
    auto started = Clock::now();
    EXPECT_EQ(output_within(std::move(command), limit), std::nullopt);
    auto took = Clock::now() - started;
    EXPECT_GE(took, limit);
    EXPECT_LT(took, limit + 2s);
    pid_t pgid = 0;
    std::ifstream(pid_file) >> pgid;
    // With a limit of 0ms the shell may be killed before it has written its pid. The read then
    // fails and pgid stays 0, which names no group of the child's.
    if (pgid > 1) {
      EXPECT_TRUE(eventually([&] { return !group_alive(pgid); }));
    }
    // Without this, a pid left by the 0ms round could be taken for that of the 300ms round.
    std::filesystem::remove(pid_file);
  }
}

TEST(OutputWithin, KilledChildWhoseGrandchildHoldsThePipeDoesNotBlock) {
  quilo::testing::TempDir dir;
  auto pid_file = dir.path() / "pid";
  // The grandchild keeps standard output open long after the child is killed.
  auto command = shell_command("sleep 30 & echo $$ > " + pid_file.string() + "; wait");
  auto started = Clock::now();
  EXPECT_EQ(output_within(std::move(command), 300ms), std::nullopt);
  // A call that waited for the background sleep to close the pipe by itself would take 30s.
  EXPECT_LT(Clock::now() - started, 3s);
  pid_t pgid = 0;
  std::ifstream(pid_file) >> pgid;
  ASSERT_GT(pgid, 1);
  // The whole group is killed at the limit, the grandchild included.
  EXPECT_TRUE(eventually([&] { return !group_alive(pgid); }));
}

TEST(OutputWithin, FinishedChildWhoseGrandchildHoldsThePipeAnswersWithinTheLimit) {
  quilo::testing::TempDir dir;
  auto pid_file = dir.path() / "pid";
  auto command = shell_command("echo $$ > " + pid_file.string() + "; printf early; sleep 30 &");
  auto started = Clock::now();
  // The shell is gone right after printf, but the pipe has not reached its end because sleep
  // inherited it. What was read up to then is the answer, not an absent one.
  EXPECT_EQ(output_within(std::move(command), 500ms), "early");
  EXPECT_LT(Clock::now() - started, 3s);
  pid_t pgid = 0;
  std::ifstream(pid_file) >> pgid;
  ASSERT_GT(pgid, 1);
  // Ends a sleep that may still run in the group. The result is not checked, so a group already
  // gone is accepted.
  terminate_group(pgid);
  EXPECT_TRUE(eventually([&] { return !group_alive(pgid); }));
}

TEST(FinishWithin, AnswersSuccessAndStandardError) {
  struct Case {
    const char* script;
    bool succeeded;
    std::string error_text;
  } cases[] = {
      {"printf 'boom\\n' >&2; exit 1", false, "boom\n"},
      {"echo ignored; exit 0", true, ""},
      {"printf 'before\\n' >&2; kill -TERM $$", false, "before\n"},
      {"printf 'bad \\377 byte' >&2", true, "bad \xEF\xBF\xBD byte"},
  };
  // Any child that ended gives a value, with succeeded false for exit status 1 and for SIGTERM
  // alike. Standard output is left out, and a byte that is not UTF-8 becomes U+FFFD, where
  // output_within would give no answer at all.
  for (const auto& c : cases) {
    auto finished = finish_within(shell_command(c.script), 5s);
    ASSERT_TRUE(finished) << c.script;
    EXPECT_EQ(finished->succeeded, c.succeeded) << c.script;
    EXPECT_EQ(finished->error_text, c.error_text) << c.script;
  }
}

TEST(FinishWithin, AbsentWhenSlowOrMissing) {
  EXPECT_EQ(finish_within(shell_command("exec sleep 30"), 200ms), std::nullopt);
  Command missing;
  missing.program = "/nonexistent/program";
  EXPECT_EQ(finish_within(std::move(missing), 5s), std::nullopt);
}

}  // namespace
}  // namespace quilo::process

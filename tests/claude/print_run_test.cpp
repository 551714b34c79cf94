// Print-mode runs of the stand-in tool.
#include <gtest/gtest.h>

#include <future>

#include "claude/registry.hpp"
#include "claude/run_helpers.hpp"
#include "claude/runs.hpp"
#include "support/process_probe.hpp"

namespace quilo::claude {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeClaude;

TEST(PrintRun, AnswersOrFailsWithTheLastErrorLine) {
  FakeClaude fake;
  auto write = [&](const std::string& name, const std::string& text) {
    auto file = fake.dir() / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  };
  // Exit code 0 returns the output whole, blank lines included, with an invalid byte replaced by
  // U+FFFD. Otherwise the last line of stderr is the error: "first\n\n" ends in an empty line, so
  // the error is empty, while no stderr at all gives the fixed message.
  struct Case {
    std::string out, err, exit;
    Result<std::string> answer;
  } cases[] = {
      {"line one\n\nline two\n", "", "0", "line one\n\nline two\n"},
      {"", "first error\nlast error\n", "1", fail("last error")},
      {"", "first\r\nlast\r\n", "1", fail("last")},
      {"", "first\n\n", "1", fail("")},
      {"ignored", "", "1", fail("Claude Code non ha risposto")},
      {"bad \xff byte", "", "0", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv out("FAKE_CLAUDE_OUT", write("out", c.out));
    testing::ScopedEnv err("FAKE_CLAUDE_ERR", write("err", c.err));
    testing::ScopedEnv exit("FAKE_CLAUDE_EXIT", c.exit);
    EXPECT_EQ(run_print({"-p"}, fake.dir(), "the input", {{"EXTRA", "1"}}, 10s), c.answer) << c.out << c.err;
  }
  // Calls are numbered from 1, so the count is also the number of the latest call.
  int last = fake.calls();
  EXPECT_EQ(fake.stdin_of(last), "the input");
  EXPECT_EQ(fake.env(last)["EXTRA"], "1");
  EXPECT_TRUE(print_runs().all().empty());
}

TEST(PrintRun, IsKilledAtItsLimitWithNothingLeft) {
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_SLEEP", "300");
  fake.set("FAKE_CLAUDE_GRANDCHILD", "1");
  auto started = std::chrono::steady_clock::now();
  // The limit must find the tool's own child running, however slowly the tool
  // started: the stand-in tool records its call with a few programs of its own
  // first, which took over two seconds on a machine busy with a cold build.
  auto pending = std::async(std::launch::async, [&] { return run_print({"-p"}, fake.dir(), "", {}, 8s); });
  ASSERT_TRUE(eventually([&] { return !testing::read_text(fake.log() / "grandchild.pid").empty(); }));
  auto answer = pending.get();
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Claude Code non ha risposto in tempo");
  EXPECT_LT(took, 20s) << "the limit did not end the run";
  pid_t grandchild = std::stoi(testing::read_text(fake.log() / "grandchild.pid"));
  // Signal 0 sends nothing and only tests whether the process exists. It is polled because an
  // ended process keeps its number until it is reaped.
  EXPECT_TRUE(eventually([&] { return ::kill(grandchild, 0) != 0; }));
  EXPECT_TRUE(eventually([] { return print_runs().all().empty(); }));
}

TEST(PrintRun, StopPrintsEndsEveryRunningPrint) {
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_SLEEP", "300");
  auto err = fake.dir() / "err";
  std::ofstream(err) << "working\n";
  fake.set("FAKE_CLAUDE_ERR", err.string());
  auto one = std::async(std::launch::async, [&] { return run_print({"-p"}, fake.dir(), "", {}, 60s); });
  auto two = std::async(std::launch::async, [&] { return run_print({"-p"}, fake.dir(), "", {}, 60s); });
  ASSERT_TRUE(eventually([&] { return print_runs().all().size() == 2; }));
  // Being listed is not enough: the expected error comes from the tool's own stderr, so both tools
  // must have reached their sleep before they are stopped.
  ASSERT_TRUE(eventually([&] {
    return std::filesystem::exists(fake.log() / "1.sleeping") &&
           std::filesystem::exists(fake.log() / "2.sleeping");
  }));
  stop_prints();
  // The loop uses pointers because a std::future cannot be copied.
  for (auto* run : {&one, &two}) {
    auto answer = run->get();
    ASSERT_FALSE(answer);
    // A stopped run reports its last stderr line like any other failure, not the time-out message.
    EXPECT_EQ(answer.error(), "working");
  }
  EXPECT_TRUE(print_runs().all().empty());
  stop_prints();  // nothing registered: nothing happens
}

// With no tool to be found, the error arrives as an ordinary failed result and names the missing
// installation, not the limit.
TEST(PrintRun, MissingToolFailsAtOnce) {
  testing::ScopedEnv path("PATH", "/nonexistent");
  testing::TempDir home;
  testing::ScopedEnv no_home("HOME", home.path().string());
  auto answer = run_print({"-p"}, home.path(), "", {}, 10s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Claude Code non è installato su questo computer");
}

}  // namespace
}  // namespace quilo::claude

// Streamed runs of the stand-in tool through the real dispatcher.
#include <signal.h>

#include <gtest/gtest.h>

#include <future>

#include "claude/registry.hpp"
#include "claude/run_helpers.hpp"
#include "claude/runs.hpp"
#include "main/dispatcher.hpp"
#include "main/exit_stops.hpp"
#include "support/process_probe.hpp"

namespace quilo::claude {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeClaude;
using testing::fixture;
using testing::has_exit;
using testing::lines_of;
using testing::RunnerShell;
using testing::Settled;
using testing::start_run;

TEST(StreamedRun, ForwardsLinesInOrderWrapsStandardErrorAndEndsWithTheExitCode) {
  RunnerShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_OUT", fixture("stream-basic.jsonl").string());
  fake.set("FAKE_CLAUDE_ERR", fixture("stderr-warning.txt").string());
  fake.set("FAKE_CLAUDE_EXIT", "2");
  auto run = start_run(shell, {{"prompt", "  fai il sito\n"}, {"cwd", shell.project().string()}});
  ASSERT_TRUE(run.answer);
  ASSERT_EQ(run.answer->kind, Settled::Kind::json) << run.answer->text;
  // Standard error has its own reader and may trail the exit line.
  ASSERT_TRUE(
      run.sink->wait_for([](const auto& messages) { return has_exit(messages) && messages.size() == 5; }));
  // All five messages are in by now: three output lines, the exit line and one wrapped line of
  // standard error.
  auto lines = lines_of(*run.sink);
  std::vector<std::string> stdout_lines;
  std::vector<std::string> stderr_lines;
  // The two streams have separate readers, so their interleaving is not fixed. Splitting them
  // first lets the order within each stream be checked exactly.
  for (const auto& line : lines) {
    (line.find("app.stderr") != std::string::npos ? stderr_lines : stdout_lines).push_back(line);
  }
  // Blank lines of either stream are dropped; the rest comes unchanged.
  EXPECT_EQ(
      stdout_lines,
      (std::vector<std::string>{
          R"({"type":"system","subtype":"init","model":"claude-sonnet","session_id":"0f3c2a9e-1b2d-4c5e-8f70-123456789abc"})",
          R"({"type":"assistant","message":{"content":[{"type":"text","text":"Fatto."}]}})",
          R"({"type":"result","subtype":"success","is_error":false,"result":"Fatto.","total_cost_usd":0.01,"num_turns":1})",
          R"({"code":2,"type":"app.exit"})"}));
  // A line of standard error is free text, so it travels as a JSON string: the quotes and the tab
  // are escaped, and the spaces at both ends stay.
  EXPECT_EQ(stderr_lines,
            (std::vector<std::string>{R"({"text":"  warning: \"quoted\"\tand tab  ","type":"app.stderr"})"}));
  // The prompt reaches the tool whole on standard input, never as an argument.
  EXPECT_EQ(fake.stdin_of(1), "  fai il sito\n");
  EXPECT_EQ(fake.args(1), testing::guarded({"-p", "--output-format", "stream-json", "--verbose"}, true));
}

TEST(StreamedRun, TheToolGetsThePathAndLosesTheNestingVariables) {
  RunnerShell shell;
  FakeClaude fake;
  // The first three must be removed, including the bare prefix with nothing after it. The last two
  // only look similar: `CLAUDE_CODEX` has no underscore after `CODE`, and `CLAUDECODE_X` is longer
  // than the exact name `CLAUDECODE`.
  testing::ScopedEnv a("CLAUDECODE", "1"), b("CLAUDE_CODE_ENTRYPOINT", "cli"), c("CLAUDE_CODE_", "x"),
      d("CLAUDE_CODEX", "kept"), e("CLAUDECODE_X", "kept");
  auto run = start_run(shell, {{"prompt", "p"}, {"cwd", shell.project().string()}});
  ASSERT_TRUE(run.answer);
  ASSERT_TRUE(run.sink->wait_for(has_exit));
  auto env = fake.env(1);
  for (const char* gone : {"CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT", "CLAUDE_CODE_"})
    EXPECT_EQ(env.count(gone), 0u) << gone;
  EXPECT_EQ(env["CLAUDE_CODEX"], "kept");
  EXPECT_EQ(env["CLAUDECODE_X"], "kept");
  EXPECT_EQ(env["PATH"], ::getenv("PATH"));
  EXPECT_EQ(env["HOME"], shell.folders().home.string());
}

TEST(StreamedRun, ALargePromptDoesNotStallAToolThatAnswersFirst) {
  RunnerShell shell;
  FakeClaude fake;
  // The tool prints before it reads. If the prompt had to be written in full before any output was
  // read, the tool would block on its full output pipe and the writer on the full input pipe, each
  // waiting for the other.
  fake.set("FAKE_CLAUDE_EARLY", "1");
  fake.set("FAKE_CLAUDE_LINES", "5000");  // more than a pipe holds
  std::string prompt(2 * 1024 * 1024, 'x');
  auto run = start_run(shell, {{"prompt", prompt}, {"cwd", shell.project().string()}});
  ASSERT_TRUE(run.answer);
  ASSERT_EQ(run.answer->kind, Settled::Kind::json) << run.answer->text;
  // A stall never ends; the fake's 5,000 lines can take a while on a busy machine.
  ASSERT_TRUE(run.sink->wait_for(has_exit, 120s));
  auto lines = lines_of(*run.sink);
  ASSERT_EQ(lines.size(), 5001u);
  EXPECT_EQ(lines[4999], R"({"type":"assistant","n":5000})");
  // The prompt still arrived in full, although the tool began reading it only after its own
  // output.
  EXPECT_EQ(fake.stdin_of(1).size(), prompt.size());
}

TEST(StreamedRun, OutputThatIsNotUtf8EndsTheForwardingButNotTheExitLine) {
  RunnerShell shell;
  FakeClaude fake;
  auto out = fake.dir() / "out.txt";
  // The bytes FF and FE never occur in UTF-8, so the second line is the bad one. The third is well
  // formed and shows whether forwarding really stopped.
  std::ofstream(out) << "{\"n\":1}\n\xff\xfe\n{\"n\":2}\n";
  fake.set("FAKE_CLAUDE_OUT", out.string());
  auto run = start_run(shell, {{"prompt", "p"}, {"cwd", shell.project().string()}});
  ASSERT_TRUE(run.answer);
  ASSERT_TRUE(run.sink->wait_for(has_exit));
  // Only the line before the bad one comes through. The code is 0, so the tool's own exit is still
  // reported as usual.
  EXPECT_EQ(lines_of(*run.sink), (std::vector<std::string>{R"({"n":1})", R"({"code":0,"type":"app.exit"})"}));
}

TEST(StreamedRun, StopEndsTheWholeGroupAndTheExitCodeIsNull) {
  RunnerShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_SLEEP", "300");
  fake.set("FAKE_CLAUDE_GRANDCHILD", "1");
  auto run = start_run(shell, {{"prompt", "p"}, {"cwd", shell.project().string()}});
  ASSERT_TRUE(run.answer);
  ASSERT_EQ(run.answer->kind, Settled::Kind::json) << run.answer->text;
  // The answer of `claude_run` is the id that `claude_stop` takes.
  auto id = run.answer->value().get<std::uint32_t>();
  // The tool leaves this file once it is sleeping. Waiting for it means the stop meets a tool in
  // full run, with its grandchild's pid already written.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(fake.log() / "sleeping"); }));
  pid_t grandchild = std::stoi(testing::read_text(fake.log() / "grandchild.pid"));
  pid_t group = ::getpgid(grandchild);
  // `getpgid` gives -1 on failure, which this rules out together with groups 0 and 1, before the
  // number is used to probe a group.
  ASSERT_GT(group, 1);
  // The run must have a group of its own: a stop sent to the test's group would end the test as
  // well.
  ASSERT_NE(group, ::getpgrp());

  auto stopped = testing::invoke(shell, "claude_stop", Json{{"id", id}});
  ASSERT_TRUE(stopped);
  // JSON null is the answer of a command that succeeds with nothing to return.
  EXPECT_EQ(stopped->text, "null");
  ASSERT_TRUE(run.sink->wait_for(has_exit));
  // A stopped tool has no exit code of its own to report, so the code is null rather than a
  // number.
  EXPECT_EQ(lines_of(*run.sink).back(), R"({"code":null,"type":"app.exit"})");
  // Polled, because the members of the group may take a moment to disappear after the exit line.
  EXPECT_TRUE(eventually([&] { return !testing::group_alive(group); }));

  // Once the exit line is out, the run is gone.
  auto again = testing::invoke(shell, "claude_stop", Json{{"id", id}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind, Settled::Kind::error);
  EXPECT_EQ(again->text, "la sessione è già finita");
}

TEST(StreamedRun, StopOfAnUnknownOrPrintModeIdIsRefused) {
  RunnerShell shell;
  FakeClaude fake;
  // An id that matches no run gets the same text as a run that has ended, so the caller needs to
  // handle only one case.
  for (std::uint32_t id : {0u, 999999u}) {
    auto answer = testing::invoke(shell, "claude_stop", Json{{"id", id}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "la sessione è già finita");
  }
}

TEST(StreamedRun, StopAllEndsEveryRunAndEveryPrintRun) {
  RunnerShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_SLEEP", "300");
  auto first = start_run(shell, {{"prompt", "p"}, {"cwd", shell.project().string()}});
  auto second = start_run(shell, {{"prompt", "p"}, {"cwd", shell.project().string()}});
  ASSERT_TRUE(first.answer && second.answer);
  // `run_print` returns only when its tool is done, so it needs a thread of its own while this one
  // calls `stop_all`.
  auto print = std::async(std::launch::async, [&] {
    return run_print({"-p"}, shell.project(), "q", {}, std::chrono::seconds(60));
  });
  // `stop_all` can only reach runs that are registered. Called too early it would miss the print
  // run, and `print.get()` below would sit until the 60 second limit.
  ASSERT_TRUE(eventually([&] { return !print_runs().all().empty(); }));
  stop_all();
  EXPECT_TRUE(first.sink->wait_for(has_exit));
  EXPECT_TRUE(second.sink->wait_for(has_exit));
  auto printed = print.get();
  // A print run has no channel to send an exit line to, so being stopped shows up as an error in
  // its result.
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "Claude Code non ha risposto");
  // Both registries are shared by the whole process, so they must be empty again before another
  // test looks at them.
  EXPECT_TRUE(eventually([] { return streamed_runs().all().empty() && print_runs().all().empty(); }));
}

TEST(StreamedRun, IdsKeepIncreasingAcrossBothKinds) {
  RunnerShell shell;
  FakeClaude fake;
  auto first = start_run(shell, {{"prompt", "p"}, {"cwd", shell.project().string()}});
  // The print run takes a number from the same sequence as the streamed ones, even though its id
  // is not returned here.
  ASSERT_TRUE(run_print({"-p"}, shell.project(), "q", {}, std::chrono::seconds(10)));
  auto second = start_run(shell, {{"prompt", "p"}, {"cwd", shell.project().string()}});
  ASSERT_TRUE(first.answer && second.answer);
  // If the first run got 7, the print run took 8 and this one gets 9. With a separate counter for
  // each kind the difference would be 1.
  EXPECT_EQ(second.answer->value().get<std::uint32_t>(), first.answer->value().get<std::uint32_t>() + 2);
  // Both runs end before the next test looks at the registry.
  EXPECT_TRUE(first.sink->wait_for(has_exit));
  EXPECT_TRUE(second.sink->wait_for(has_exit));
}

TEST(StreamedRun, MissingOrUnstartableToolIsReportedAndNothingIsSent) {
  RunnerShell shell;
  // No fake tool is set up in this test: the lookup must depend only on the `PATH` that each case
  // sets.
  testing::TempDir empty;
  auto broken = empty.path() / "claude";
  // A file made by a stream has no execute permission, so the lookup finds the name but starting
  // it fails with `Permission denied`.
  std::ofstream(broken) << "not a program";  // found, but cannot be executed
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"/nonexistent", "Claude Code non è installato su questo computer"},
      {empty.path().string(), "Claude Code non parte: Permission denied"},
  };
  for (const auto& c : cases) {
    // Set inside the loop, so each case searches only its own folder.
    testing::ScopedEnv path("PATH", c.path);
    auto run = start_run(shell, {{"prompt", "p"}, {"cwd", shell.project().string()}});
    ASSERT_TRUE(run.answer);
    EXPECT_EQ(run.answer->text, c.error);
    // The failure goes out as the answer alone. An exit line here would announce the end of a run
    // that never began.
    EXPECT_TRUE(run.sink->messages().empty());
  }
}

}  // namespace
}  // namespace quilo::claude

namespace quilo::claude {
namespace {

TEST(ExitStops, TheAppsExitStopsEveryRun) {
  RunnerShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_SLEEP", "300");
  auto run = start_run(shell, {{"prompt", "p"}, {"cwd", shell.project().string()}});
  ASSERT_TRUE(run.answer);
  ASSERT_EQ(run.answer->kind, Settled::Kind::json) << run.answer->text;
  // Goes through the app's own list of exit stops instead of calling `stop_all`, so this also
  // checks that runs are hooked into it.
  app::run_exit_stops();
  ASSERT_TRUE(run.sink->wait_for(has_exit));
  // The same ending as with `claude_stop`: the tool was stopped, so there is no code.
  EXPECT_EQ(lines_of(*run.sink).back(), R"({"code":null,"type":"app.exit"})");
}

}  // namespace
}  // namespace quilo::claude

namespace quilo::claude {
namespace {

TEST(StreamedRun, AToolThatRefusesItsPromptIsStoppedAndNothingIsSent) {
  RunnerShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_CLOSE_STDIN", "1");
  fake.set("FAKE_CLAUDE_GRANDCHILD", "1");
  // Larger than a pipe holds, so the write meets the closed end.
  auto run = start_run(shell, {{"prompt", std::string(1 << 20, 'p')}, {"cwd", shell.project().string()}});
  ASSERT_TRUE(run.answer);
  // The prompt is written before the call is answered, so a failed write becomes the answer and
  // the caller never gets an id.
  EXPECT_EQ(run.answer->kind, Settled::Kind::error);
  EXPECT_EQ(run.answer->text, "Broken pipe");
  // Waits for content and not just for the file: it may exist before the pid is in it, and `stoi`
  // throws on empty text.
  ASSERT_TRUE(eventually([&] { return !testing::read_text(fake.log() / "tool.pid").empty(); }));
  pid_t tool = std::stoi(testing::read_text(fake.log() / "tool.pid"));
  // The tool's pid serves as the group's id, since the tool leads its own group. Checking the
  // group covers the grandchild too.
  EXPECT_TRUE(eventually([&] { return !testing::group_alive(tool); }));
  EXPECT_TRUE(run.sink->messages().empty());
  // A run that failed at the prompt must not stay registered, or a later `stop_all` would still
  // act on it.
  EXPECT_TRUE(eventually([] { return streamed_runs().all().empty(); }));
}

// A tool that never reads its input once froze the window: the prompt was
// written on the main thread with no limit.
TEST(StreamedRun, AToolThatNeverReadsItsPromptIsStoppedAtTheLimitWithoutHoldingTheCaller) {
  RunnerShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_SILENT", "1");
  fake.set("FAKE_CLAUDE_GRANDCHILD", "1");
  // The call is built by hand because the test has to look at the reply between the dispatch and
  // the answer.
  auto reply = std::make_shared<testing::RecordingReply>();
  auto channels = std::make_shared<testing::TestChannels>();
  // 1 << 20 is 1,048,576 bytes, far above the 65,536 a Linux pipe holds by default, so the write
  // cannot finish while the tool does not read.
  const Json request{{"prompt", std::string(1 << 20, 'p')}, {"cwd", shell.project().string()}};
  app::Dispatcher dispatcher(shell);
  ASSERT_TRUE(dispatcher.dispatch(shell::CommandCall{
      "claude_run", Json{{"request", request}, {"onEvent", "__CHANNEL__:7"}}, {}, reply, channels, "main"}));
  // The dispatcher is back while the write still waits on the tool.
  ASSERT_TRUE(eventually([&] { return !testing::read_text(fake.log() / "tool.pid").empty(); }));
  // A wait of zero only looks at the reply. An answer here would mean the prompt counted as
  // delivered while most of it was still unsent.
  EXPECT_FALSE(reply->wait(0ms)) << "the call was answered before the tool could have read anything";
  // This limit has to stay above the one for writing the prompt, otherwise the test gives up
  // before the run does.
  auto answer = reply->wait(60s);
  ASSERT_TRUE(answer) << "no answer after the prompt write's limit";
  EXPECT_EQ(answer->kind, Settled::Kind::error);
  EXPECT_EQ(answer->text, kPromptNotRead);
  pid_t tool = std::stoi(testing::read_text(fake.log() / "tool.pid"));
  // The tool would stay silent for good, so the run has to end it, along with the grandchild in
  // its group.
  EXPECT_TRUE(eventually([&] { return !testing::group_alive(tool); }));
  EXPECT_TRUE(channels->sink(7)->messages().empty());
  EXPECT_TRUE(eventually([] { return streamed_runs().all().empty(); }));
}

}  // namespace
}  // namespace quilo::claude

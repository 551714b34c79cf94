// claude_run's request checks, through the real dispatcher: every refusal
// text, and the command line of accepted requests.
#include <gtest/gtest.h>

#include "claude/folder_gate.hpp"
#include "claude/run_helpers.hpp"
#include "claude/run_request.hpp"

namespace quilo::claude {
namespace {

using testing::FakeClaude;
using testing::guarded;
using testing::RunnerShell;
using testing::Settled;
using testing::start_run;
using Args = std::vector<std::string>;

// A request is first read from JSON, then checked, then turned into a command line, and these
// tests cover each stage. Refusals and complete runs go through start_run, which returns the
// answer together with the channel's sink, while run_args is also called directly to compare exact
// arguments. Expected command lines are built with guarded, which appends the deny rules and the
// settings sources, so a table holds just the options a request adds. Whether the folder is a
// project decides both the tools accepted and the sources loaded.
TEST(RunRequest, RefusalsInTheirOrderStartNothing) {
  RunnerShell shell;
  FakeClaude fake;
  const std::string project = shell.project().string();
  const std::string workspace = (shell.folders().app_data / "review" / "12-345").string();
  // The folder has to exist, or the folder check would answer before the tool names are looked at.
  std::filesystem::create_directories(workspace);
  // Requests with two faults pin the order: a blank prompt in a missing folder reports the folder,
  // and a blank prompt with session "zz" reports the prompt. Session ids are refused when empty,
  // longer than 64 characters or holding a letter such as "g". Tool names are case-sensitive, and
  // the first bad one is quoted, with a newline shown as \n. WebFetch is refused in the review
  // folder here, yet accepted with the project flag in the next test.
  struct Case {
    Json request;
    std::string error;
  } cases[] = {
      {{{"prompt", "  "}, {"cwd", "/nonexistent"}}, "la cartella del sito non esiste: /nonexistent"},
      {{{"prompt", " \n\t"}, {"cwd", project}, {"resume", "zz"}}, "the prompt is empty"},
      {{{"prompt", "p"}, {"cwd", project}, {"resume", ""}}, "invalid session id: \"\""},
      {{{"prompt", "p"}, {"cwd", project}, {"resume", "abc xyz"}}, "invalid session id: \"abc xyz\""},
      {{{"prompt", "p"}, {"cwd", project}, {"resume", std::string(65, 'a')}},
       "invalid session id: \"" + std::string(65, 'a') + "\""},
      {{{"prompt", "p"}, {"cwd", project}, {"resume", "abcg"}}, "invalid session id: \"abcg\""},
      {{{"prompt", "p"}, {"cwd", project}, {"permissionMode", "acceptedits"}},
       "permission mode not allowed: \"acceptedits\""},
      {{{"prompt", "p"}, {"cwd", project}, {"permissionMode", "bypassPermissions"}},
       "permission mode not allowed: \"bypassPermissions\""},
      {{{"prompt", "p"}, {"cwd", project}, {"appendSystemPrompt", "   "}},
       "the system prompt addition is empty"},
      {{{"prompt", "p"}, {"cwd", workspace}, {"allowedTools", {"Read", "WebFetch"}}},
       "strumento non permesso: \"WebFetch\""},
      {{{"prompt", "p"}, {"cwd", project}, {"allowedTools", {"read", "Bash"}}},
       "strumento non permesso: \"read\""},
      {{{"prompt", "p"}, {"cwd", project}, {"allowedTools", {"mcp__"}}}, "strumento non permesso: \"mcp__\""},
      {{{"prompt", "p"}, {"cwd", project}, {"allowedTools", {"mcp__a b"}}},
       "strumento non permesso: \"mcp__a b\""},
      {{{"prompt", "p"}, {"cwd", project}, {"allowedTools", {"mcp__caf\u00e9"}}},
       "strumento non permesso: \"mcp__caf\u00e9\""},
      {{{"prompt", "p"}, {"cwd", project}, {"allowedTools", {"mcp__" + std::string(129, 'a')}}},
       "strumento non permesso: \"mcp__" + std::string(129, 'a') + "\""},
      {{{"prompt", "p"}, {"cwd", project}, {"allowedTools", {"Bash(rm:*)\n"}}},
       "strumento non permesso: \"Bash(rm:*)\\n\""},
      // Reading errors name the command and the key.
      {{{"cwd", project}}, "invalid args `request` for command `claude_run`: missing field `prompt`"},
      {{{"prompt", "p"}}, "invalid args `request` for command `claude_run`: missing field `cwd`"},
      {{{"prompt", 3}, {"cwd", project}},
       "invalid args `request` for command `claude_run`: invalid type: integer `3`, expected a string"},
      {{{"prompt", "p"}, {"cwd", project}, {"allowedTools", nullptr}},
       "invalid args `request` for command `claude_run`: invalid type: null, expected a sequence"},
      {"text",
       "invalid args `request` for command `claude_run`: invalid type: string \"text\", expected struct "
       "RunRequest"},
      {Json::array({"p", project}),
       "invalid args `request` for command `claude_run`: invalid length 2, expected struct RunRequest with 6 "
       "elements"},
  };
  for (const auto& c : cases) {
    auto run = start_run(shell, c.request);
    ASSERT_TRUE(run.answer) << c.request.dump();
    EXPECT_EQ(run.answer->kind, Settled::Kind::error) << c.request.dump();
    EXPECT_EQ(run.answer->text, c.error) << c.request.dump();
    // A refusal is told through the answer alone; the page's channel stays silent.
    EXPECT_TRUE(run.sink->messages().empty());
  }
  // Checked once after the loop, this covers every case above: not one of them may have started
  // the tool.
  EXPECT_EQ(fake.calls(), 0);
}

TEST(RunRequest, AcceptedRequestsBuildTheirCommandLine) {
  const Args base = {"-p", "--output-format", "stream-json", "--verbose"};
  // Copies the base before adding to it, so the cases do not affect each other.
  auto with = [&](Args more) {
    Args all = base;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const std::string session = "0f3c2a9e-1b2d-4c5e-8f70-123456789abc";
  // The request is filled by position: prompt, folder, tools, permission mode, system prompt
  // addition, session. The last three are all optional strings, so swapping two would still
  // compile. The output has its own order, with --resume first and --allowedTools last. The
  // addition " extra " keeps its spaces, a repeated "Read" is kept twice, and 64 capital F's pass
  // as a session id.
  struct Case {
    RunRequest request;
    bool project;
    Args args;
  } cases[] = {
      {{"p", "/x", {}, std::nullopt, std::nullopt, std::nullopt}, true, base},
      {{"p", "/x", {}, "acceptEdits", " extra ", session},
       false,
       with({"--resume", session, "--permission-mode", "acceptEdits", "--append-system-prompt", " extra "})},
      {{"p", "/x", {}, std::nullopt, std::nullopt, std::string(64, 'F')},
       false,
       with({"--resume", std::string(64, 'F')})},
      {{"p", "/x", {"Read", "mcp__quilo-tools__search", "Read"}, std::nullopt, std::nullopt, std::nullopt},
       false,
       with({"--allowedTools", "Read", "mcp__quilo-tools__search", "Read"})},
      {{"p", "/x", {"Read", "WebFetch", "Bash(npx wrangler r2:*)"}, "plan", std::nullopt, std::nullopt},
       true,
       with({"--permission-mode", "plan", "--allowedTools", "Read", "WebFetch", "Bash(npx wrangler r2:*)"})},
  };
  for (const auto& c : cases) {
    auto args = run_args(c.request, c.project);
    ASSERT_TRUE(args) << args.error();
    // The flag goes to both sides, so the expected sources are "user,project" for a project and
    // "user" otherwise.
    EXPECT_EQ(*args, guarded(c.args, c.project));
  }
}

TEST(RunRequest, TheToolIsDeniedItsOwnFilesAndLoadsOnlyTheAppsSettings) {
  RunnerShell shell;
  FakeClaude fake;
  const std::string workspace = (shell.folders().app_data / "review" / "12-345").string();
  std::filesystem::create_directories(workspace);
  // A review hand-off: Edit and Write over customer notes, in a folder the app
  // wrote no settings to; then a builder run in a project folder.
  struct Case {
    std::string cwd;
    bool project;
  } cases[] = {{workspace, false}, {shell.project().string(), true}};
  // Counts the runs so far. Since call numbers start at 1 and each accepted run must start the
  // tool exactly once, ++call gives the call that belongs to this case.
  int call = 0;
  for (const auto& c : cases) {
    // Both folders get the same request, so any difference in the command line comes from the
    // folder.
    auto run = start_run(shell, Json{{"prompt", "rispondi alle note"},
                                     {"cwd", c.cwd},
                                     {"allowedTools", {"Read", "Edit", "Write"}},
                                     {"permissionMode", "acceptEdits"}});
    ASSERT_TRUE(run.answer);
    ASSERT_EQ(run.answer->kind, Settled::Kind::json) << run.answer->text;
    // The wait makes sure this run is over before its arguments are read and the next one begins.
    ASSERT_TRUE(run.sink->wait_for(testing::has_exit));
    EXPECT_EQ(fake.args(++call),
              guarded({"-p", "--output-format", "stream-json", "--verbose", "--permission-mode",
                       "acceptEdits", "--allowedTools", "Read", "Edit", "Write"},
                      c.project))
        << c.cwd;
  }
}

TEST(RunRequest, ArrayFormAndNullOptionals) {
  RunnerShell shell;
  FakeClaude fake;
  // The array form needs all six elements, in the order of the struct, so options not wanted are
  // given as null. Null is accepted for the three optional strings, though not for allowedTools in
  // the object form above.
  auto run = start_run(
      shell, Json::array({"p", shell.project().string(), Json::array({"Read"}), nullptr, nullptr, nullptr}));
  ASSERT_TRUE(run.answer);
  ASSERT_EQ(run.answer->kind, Settled::Kind::json) << run.answer->text;
  ASSERT_TRUE(run.sink->wait_for(testing::has_exit));
  // None of the null options leaves a flag behind, and the guard rules are added just as in the
  // object form.
  EXPECT_EQ(fake.args(1),
            guarded({"-p", "--output-format", "stream-json", "--verbose", "--allowedTools", "Read"}, true));
}

}  // namespace
}  // namespace quilo::claude

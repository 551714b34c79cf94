// MCP servers, plug-ins and status: validation, parsing of the tool's output,
// and the commands against the stand-in tool.
#include <gtest/gtest.h>

#include "claude/mcp.hpp"
#include "claude/run_helpers.hpp"
#include "claude/status.hpp"

namespace quilo::claude {
namespace {

using testing::FakeClaude;
using testing::invoke;
using testing::Settled;
using testing::TestShell;

TEST(McpArgs, NameAddressAndKeyChecksInOrder) {
  // The prefix is read from the code under test, so the table does not tie itself to one value;
  // the case with "xyz_" even allows for that being the prefix.
  const std::string prefix(mcp_key_prefix());
  const std::string key = prefix + "Abc-1_2";
  struct Case {
    std::string name, url, key;
    std::optional<std::string> error;
  } cases[] = {
      {"a", "https://x", key, std::nullopt},
      {std::string(64, 'a'), "https://x", key, std::nullopt},
      {std::string(65, 'a'), "https://x", key, "invalid server name: \"" + std::string(65, 'a') + "\""},
      {"-api", "https://x", key, "invalid server name: \"-api\""},
      {"my_api", "https://x", key, "invalid server name: \"my_api\""},
      {"caf\u00e9", "https://x", key, "invalid server name: \"caf\u00e9\""},
      {"", "https://x", key, "invalid server name: \"\""},
      {"-bad", "ftp://x", "nope", "invalid server name: \"-bad\""},
      {"api", "http://localhost:8787/mcp", key, std::nullopt},
      {"api", "http://localhost:", key, std::nullopt},
      {"api", "http://127.0.0.1:9/x", key, std::nullopt},
      {"api", "http://localhost/mcp", key, "invalid address: \"http://localhost/mcp\""},
      {"api", "http://example.com:80/", key, "invalid address: \"http://example.com:80/\""},
      {"api", "https://a b", key, "invalid address: \"https://a b\""},
      {"api", "https://a\tb", key, "invalid address: \"https://a\\tb\""},
      {"api", "https://a\u00a0b", key, "invalid address: \"https://a\\u{a0}b\""},
      {"api", "https://a\u0085b", key, "invalid address: \"https://a\\u{85}b\""},
      {"api", "https://x", prefix, std::nullopt},
      {"api", "https://x", prefix + "a.b", "invalid key"},
      {"api", "https://x", "xyz_" + std::string("abc"),
       prefix == "xyz_" ? std::optional<std::string>() : "invalid key"},
      {"api", "https://x", "", "invalid key"},
  };
  for (const auto& c : cases) {
    auto args = mcp_add_args(c.name, c.url, c.key);
    if (c.error) {
      // ASSERT ends the test here, so the error is not read from a result that holds arguments.
      ASSERT_FALSE(args) << c.name << " " << c.url;
      EXPECT_EQ(args.error(), *c.error);
    } else {
      ASSERT_TRUE(args) << c.name << " " << c.url << ": " << args.error();
      // The whole vector is compared because the position of each argument matters to the tool.
      // The key travels inside the single argument after --header, joined to "Authorization:
      // Bearer ".
      EXPECT_EQ(*args,
                (std::vector<std::string>{"mcp", "add", "--transport", "http", "--scope", "user", c.name,
                                          c.url, "--header", "Authorization: Bearer " + c.key}));
    }
  }
}

TEST(McpList, LinesOfTheToolsList) {
  struct Case {
    std::string line;
    std::optional<McpServer> server;
  } cases[] = {
      {"my-api: https://api.example/mcp (HTTP) - \u2714 Connected",
       McpServer{"my-api", "https://api.example/mcp", true}},
      {"my-api: https://api.example/mcp (HTTP) - \u2717 Failed to connect",
       McpServer{"my-api", "https://api.example/mcp", false}},
      {"plugin:a:b: npx -y server - \u2714 Connected", McpServer{"plugin:a:b", "npx", true}},
      {"a:b:c: cmd - ok", McpServer{"a:b:c", "cmd", false}},
      {"  spaced  : x - y - \u2714", McpServer{"spaced", "x", true}},
      {"Checking MCP server health...", std::nullopt},
      {"name: https://x without status", std::nullopt},
      {"   : https://x - \u2714", std::nullopt},
      {"[mcp-sdk] debug: x - y", std::nullopt},
      {"name: ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mcp_list(c.line), c.server) << c.line;
}

// Only an explicit false turns a plug-in off: "c" has no enabled key and "d" holds the string
// "no", and both are kept. Entries with no id or a numeric id are dropped. A top-level object or
// text that is not JSON gives an empty list rather than an error.
TEST(Plugins, EnabledIdsInOrder) {
  struct Case {
    std::string output;
    std::vector<std::string> ids;
  } cases[] = {
      {R"([{"id":"a","enabled":true},{"id":"b","enabled":false},{"id":"c"},{"enabled":true},{"id":3},{"id":"d","enabled":"no"}])",
       {"a", "c", "d"}},
      {R"({"id":"a"})", {}},
      {"not json", {}},
      {"[]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_plugins(c.output), c.ids) << c.output;
}

TEST(McpCommands, ListsAddsAndRemovesThroughTheTool) {
  TestShell shell;
  FakeClaude fake;
  auto list = fake.dir() / "list.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // tool is started. The sample mixes a heading, a blank line, a CRLF ending and a line that is no
  // server.
  std::ofstream(list)
      << "Checking MCP server health...\n\nquilo-tools: https://api.quilo.test/mcp (HTTP) - \u2714 "
         "Connected\r\nbroken line\nother: http://localhost:8787/mcp (HTTP) - \u2717 Failed\n";
  fake.set("FAKE_CLAUDE_MCP_OUT", list.string());
  auto plugins = fake.dir() / "plugins.json";
  std::ofstream(plugins) << R"([{"id":"review@quilo","enabled":true},{"id":"off@x","enabled":false}])";
  fake.set("FAKE_CLAUDE_PLUGIN_OUT", plugins.string());

  auto servers = invoke(shell, "claude_mcp_servers");
  ASSERT_TRUE(servers);
  // The servers keep the order of the tool's output, and the other lines leave no trace in the
  // answer.
  EXPECT_EQ(servers->text, R"([{"name":"quilo-tools","url":"https://api.quilo.test/mcp","connected":true},)"
                           R"({"name":"other","url":"http://localhost:8787/mcp","connected":false}])");
  auto ids = invoke(shell, "claude_plugins");
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->text, R"(["review@quilo"])");

  const std::string key = std::string(mcp_key_prefix()) + "secret";
  // The listings above have already used up some call numbers, so the calls of the add are counted
  // from here.
  int before = fake.calls();
  auto added =
      invoke(shell, "claude_mcp_add", Json{{"name", "quilo-tools"}, {"url", "https://x/mcp"}, {"key", key}});
  ASSERT_TRUE(added);
  EXPECT_EQ(added->text, "null");
  // The removal always runs first, whatever its outcome.
  EXPECT_EQ(fake.args(before + 1),
            (std::vector<std::string>{"mcp", "remove", "--scope", "user", "quilo-tools"}));
  // The header is the last argument of the add, which is the second call after the removal.
  EXPECT_EQ(fake.args(before + 2).back(), "Authorization: Bearer " + key);

  // This setting lasts for the rest of the test and affects adding alone: the removal further down
  // still answers null. The spaces around the message are trimmed before it becomes the answer.
  fake.set("FAKE_CLAUDE_MCP_ADD_ERR", "  Error: server exists  ");
  auto refused = invoke(shell, "claude_mcp_add", Json{{"name", "x"}, {"url", "https://x/mcp"}, {"key", key}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, Settled::Kind::error);
  EXPECT_EQ(refused->text, "Error: server exists");

  auto removed = invoke(shell, "claude_mcp_remove", Json{{"name", "quilo-tools"}});
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->text, "null");
  // A name with a space breaks the same name rule as in adding, and the answer is the same kind of
  // text.
  auto bad = invoke(shell, "claude_mcp_remove", Json{{"name", "bad name"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->text, "invalid server name: \"bad name\"");
}

TEST(McpCommands, WithoutTheToolListsAreEmptyAndChangesAreRefused) {
  TestShell shell;
  // Both places are redirected, so that neither a folder on PATH nor one under the real home can
  // supply a tool.
  testing::ScopedEnv path("PATH", "/nonexistent");
  testing::ScopedEnv home("HOME", shell.folders().home.string());
  EXPECT_EQ(invoke(shell, "claude_mcp_servers")->text, "[]");
  EXPECT_EQ(invoke(shell, "claude_plugins")->text, "[]");
  EXPECT_EQ(invoke(shell, "claude_status")->text, R"({"installed":false})");
  const std::string key = std::string(mcp_key_prefix()) + "k";
  // Name, address and key are all valid here, which leaves the missing tool as the reason for the
  // refusal.
  EXPECT_EQ(invoke(shell, "claude_mcp_add", Json{{"name", "a"}, {"url", "https://x"}, {"key", key}})->text,
            "Claude Code non è installato su questo computer");
  EXPECT_EQ(invoke(shell, "claude_mcp_remove", Json{{"name", "a"}})->text,
            "Claude Code non è installato su questo computer");
}

TEST(Status, ReadsVersionAndSignInFromTheTool) {
  TestShell shell;
  FakeClaude fake;
  auto version = fake.dir() / "version";
  auto auth = fake.dir() / "auth";
  fake.set("FAKE_CLAUDE_VERSION_OUT", version.string());
  fake.set("FAKE_CLAUDE_AUTH_OUT", auth.string());
  // The version is the first line of the output, and a blank first line gives null even when "2.0"
  // follows on the second. Signed in means the JSON value true: the string "yes", unreadable JSON
  // and false all give false. The email is not passed on.
  struct Case {
    std::string version, auth, answer;
  } cases[] = {
      {"2.1.0 (Claude Code)\nsecond line\n", R"({"email":"a@b","loggedIn":true})",
       R"j({"installed":true,"loggedIn":true,"version":"2.1.0 (Claude Code)"})j"},
      {"  \n", R"({"loggedIn":"yes"})", R"({"installed":true,"loggedIn":false,"version":null})"},
      {"", "not json", R"({"installed":true,"loggedIn":false,"version":null})"},
      {"\r\n2.0", R"({"loggedIn":false})", R"({"installed":true,"loggedIn":false,"version":null})"},
  };
  for (const auto& c : cases) {
    // The same two files serve every case, so they are truncated first; binary mode keeps the \r\n
    // of the last case as written.
    std::ofstream(version, std::ios::binary | std::ios::trunc) << c.version;
    std::ofstream(auth, std::ios::binary | std::ios::trunc) << c.auth;
    auto answer = invoke(shell, "claude_status");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, c.answer) << c.version;
  }
}

TEST(Status, AHangingSignInCheckIsAnsweredAfterItsLimit) {
  TestShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_HANG", "auth");
  auto started = std::chrono::steady_clock::now();
  auto answer = invoke(shell, "claude_status", Json::object(), {}, std::make_shared<testing::TestChannels>());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, R"j({"installed":true,"loggedIn":false,"version":"2.1.0 (Claude Code)"})j");
  // The lower bound shows that the answer came from the limit and not from a check that failed
  // early.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

}  // namespace
}  // namespace quilo::claude

namespace quilo::claude {
namespace {

TEST(McpCommands, AHangingPluginListIsAnsweredEmptyAfterItsLimit) {
  TestShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_HANG", "plugin");
  auto started = std::chrono::steady_clock::now();
  auto answer = invoke(shell, "claude_plugins");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "[]");
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::seconds(15));
  // The upper bound leaves five seconds above the limit for starting and ending the tool; without
  // it a much longer wait would pass.
  EXPECT_LT(took, std::chrono::seconds(20));
}

}  // namespace
}  // namespace quilo::claude

// Quote drafts and one-click prompt runs against the stand-in tool.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "claude/mcp.hpp"
#include "claude/prompt_run.hpp"
#include "claude/quote_draft.hpp"
#include "claude/run_helpers.hpp"

namespace quilo::claude {
namespace {

using testing::FakeClaude;
using testing::fixture;
using testing::has_exit;
using testing::invoke;
using testing::Settled;
using testing::TestShell;

const std::string kCatalog = "https://api.quilo.test/app/catalog/42/mcp";

// The path must end in /app/catalog/, digits and /mcp, with nothing after it. More path may come
// before, so ".../catalog/7/app/catalog/8/mcp" passes, while "7a", an empty number or a trailing
// slash fail. Plain http is accepted for the two local hosts and refused for example.com.
TEST(QuoteDraft, AddressRules) {
  struct Case {
    std::string url;
    bool valid;
  } cases[] = {
      {kCatalog, true},
      {"http://localhost:8787/app/catalog/7/mcp", true},
      {"http://127.0.0.1:1/x/app/catalog/7/app/catalog/8/mcp", true},
      {"http://example.com/app/catalog/7/mcp", false},
      {"https://x/app/catalog//mcp", false},
      {"https://x/app/catalog/7a/mcp", false},
      {"https://x/app/catalog/7/mcp/", false},
      {"https://x/catalog/7/mcp", false},
      {"https://x y/app/catalog/7/mcp", false},
  };
  for (const auto& c : cases) {
    auto args = quote_draft_args(c.url);
    EXPECT_EQ(args.has_value(), c.valid) << c.url;
    if (!c.valid) {
      EXPECT_EQ(args.error(), "invalid address: \"" + c.url + "\"");
    }
  }
  auto args = quote_draft_args(kCatalog);
  ASSERT_TRUE(args);
  // The checks below read arguments by position, so the count is asserted before any index is
  // used.
  ASSERT_EQ(args->size(), 14u);
  // The comparison is on exact text, so the keys must come in alphabetical order. The placeholder
  // has to stay literal here; a real token in this string would be visible in the command line.
  EXPECT_EQ(
      (*args)[9],
      R"({"mcpServers":{"quilo-catalogo":{"headers":{"Authorization":"Bearer ${QUILO_CATALOG_TOKEN}"},"type":"http","url":")" +
          kCatalog + "\"}}}");
  EXPECT_EQ((*args)[11], "");
  EXPECT_EQ((*args)[13], "mcp__quilo-catalogo");
  // The length in bytes is pinned, so a change to the instruction that alters its size must be
  // matched here.
  EXPECT_EQ(quote_instruction().size(), 1100u);
}

TEST(QuoteDraft, OutputParsing) {
  // Builds one line of the tool's JSON stream, newline included, so that cases can join several
  // lines.
  auto result_line = [](bool error, const char* subtype, const Json& text) {
    return Json{{"type", "result"}, {"is_error", error}, {"subtype", subtype}, {"result", text}}.dump() +
           "\n";
  };
  // The last result line counts: an error followed by a success gives the success. A failed result
  // supplies its own text as the error, or the fixed message when that text is empty. From a
  // successful one the object is cut out of the words around it, so x {"a":1} y gives {"a":1}, but
  // "} prima {" holds no object and fails. Without tool results in the stream the product list is
  // empty.
  struct Case {
    std::string output;
    Result<std::string> answer;
  } cases[] = {
      {"", fail("Claude Code non ha finito la bozza")},
      {"not json\n{\"type\":\"assistant\"}\n", fail("Claude Code non ha finito la bozza")},
      {result_line(true, "success", "limite raggiunto"), fail("limite raggiunto")},
      {result_line(false, "error_max_turns", ""), fail("Claude Code non ha finito la bozza")},
      {result_line(false, "success", "nessun dato"),
       fail("Claude non ha risposto con i dati della richiesta")},
      {result_line(false, "success", "} prima {"), fail("Claude non ha risposto con i dati della richiesta")},
      {result_line(false, "success", "x {\"a\":1} y"), R"({"answer":{"a":1},"products":[]})"},
      {result_line(true, "success", "first") + result_line(false, "success", "{\"b\":2}\r"),
       R"({"answer":{"b":2},"products":[]})"},
  };
  for (const auto& c : cases) {
    auto parsed = quote_draft_output(c.output);
    if (c.answer) {
      ASSERT_TRUE(parsed) << c.output << parsed.error();
      EXPECT_EQ(parsed->dump(), *c.answer);
    } else {
      ASSERT_FALSE(parsed) << c.output;
      EXPECT_EQ(parsed.error(), c.answer.error());
    }
  }
  // The braces are found here but their content is not JSON, so the error is the parser's own
  // message and just a fragment of it is compared.
  auto broken = quote_draft_output(result_line(false, "success", "{nope}"));
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
}

TEST(QuoteDraft, RunsTheToolWithTheTokenOnlyInItsEnvironment) {
  TestShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_OUT", fixture("quote-draft.jsonl").string());
  const std::string token = "tok-secret-123";
  const std::string request = "  Buongiorno, vorrei due sedie.  ";
  auto answer =
      invoke(shell, "claude_quote_draft", Json{{"text", request}, {"url", kCatalog}, {"token", token}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->kind, Settled::Kind::json) << answer->text;
  // The products come from the recorded stream, in addition to the answer itself; T1 has no name
  // there and is still listed, without one.
  EXPECT_EQ(
      answer->text,
      R"({"answer":{"customer":{"name":"Rossi","company":"","email":"","phone":""},"items":[{"asked":"due sedie","qty":2,"note":"","code":"S1","alternatives":["S2"]}]},)"
      R"("products":[{"code":"S1","name":"Sedia"},{"code":"S2","name":"Sgabello"},{"code":"T1"}]})");
  EXPECT_EQ(fake.env(1)["QUILO_CATALOG_TOKEN"], token);
  // Searching inside each argument also catches a token embedded in a longer one, such as the
  // configuration text.
  for (const auto& arg : fake.args(1)) EXPECT_EQ(arg.find(token), std::string::npos) << arg;
  // The spaces around the request are trimmed, and the request follows the instruction directly.
  EXPECT_EQ(fake.stdin_of(1), std::string(quote_instruction()) + "Buongiorno, vorrei due sedie.");
  // The working folder is private to the user.
  auto folder = std::filesystem::path(fake.env(1)["PWD"]);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
  // The mask drops the file type bits, leaving the permissions: 0700 gives everything to the owner
  // and nothing to group or others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, ::getuid());
}

TEST(QuoteDraft, RequestChecksAndLongRequests) {
  TestShell shell;
  FakeClaude fake;
  // A blank request is told apart from a bad token, and an empty token, one with a space and one
  // with a control character share the same message about expired access.
  struct Case {
    std::string text, url, token, error;
  } cases[] = {
      {" \n ", kCatalog, "t", "Serve il testo della richiesta."},
      {"x", kCatalog, "", "Accesso scaduto: esci e rientra nell'app."},
      {"x", kCatalog, "a b", "Accesso scaduto: esci e rientra nell'app."},
      {"x", kCatalog, "a\x01", "Accesso scaduto: esci e rientra nell'app."},
      {"x", "ftp://x", "t", "invalid address: \"ftp://x\""},
  };
  for (const auto& c : cases) {
    auto answer =
        invoke(shell, "claude_quote_draft", Json{{"text", c.text}, {"url", c.url}, {"token", c.token}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, c.error);
  }
  EXPECT_EQ(fake.calls(), 0);
  // The request is cut to 8,000 characters, not bytes.
  std::string long_text;
  // Each of these characters takes two bytes in UTF-8, so the text is 18,000 bytes long and the
  // part kept is 8,000 * 2 = 16,000. A cut by bytes would leave half as many characters.
  for (int i = 0; i < 9000; ++i) long_text += "\u00e8";
  fake.set("FAKE_CLAUDE_OUT", fixture("quote-draft.jsonl").string());
  ASSERT_TRUE(
      invoke(shell, "claude_quote_draft", Json{{"text", long_text}, {"url", kCatalog}, {"token", "t"}}));
  EXPECT_EQ(fake.stdin_of(1).size(), quote_instruction().size() + 8000 * 2);
}

TEST(PromptRun, StreamsWithTheKeyOnlyInTheEnvironment) {
  TestShell shell;
  FakeClaude fake;
  fake.set("FAKE_CLAUDE_OUT", fixture("stream-basic.jsonl").string());
  const std::string key = std::string(mcp_key_prefix()) + "Secret_1";
  auto channels = std::make_shared<testing::TestChannels>();
  Json run = {{"text", "\n\nRiassumi\n\n"},
              {"name", "quilo-tools"},
              {"url", "https://api.quilo.test/mcp"},
              {"key", key}};
  auto answer =
      invoke(shell, "claude_prompt_run", Json{{"run", run}, {"onEvent", "__CHANNEL__:3"}}, {}, channels);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->kind, Settled::Kind::json) << answer->text;
  ASSERT_TRUE(channels->sink(3)->wait_for(has_exit));
  auto args = fake.args(1);
  ASSERT_EQ(args.size(), 14u);
  EXPECT_EQ(
      args[7],
      R"({"mcpServers":{"quilo-tools":{"headers":{"Authorization":"Bearer ${QUILO_MCP_KEY}"},"type":"http","url":"https://api.quilo.test/mcp"}}})");
  // As with the draft instruction, this pins the length of a fixed text, so an edit that changes
  // its size shows up here.
  EXPECT_EQ(args[9].size(), 276u);
  EXPECT_EQ(args[11], "");
  EXPECT_EQ(args[13], "mcp__quilo-tools");
  for (const auto& arg : args) EXPECT_EQ(arg.find(key), std::string::npos);
  EXPECT_EQ(fake.env(1)["QUILO_MCP_KEY"], key);
  // Unlike a quote request, the prompt is passed on untouched, with its leading and trailing
  // newlines.
  EXPECT_EQ(fake.stdin_of(1), "\n\nRiassumi\n\n");
}

TEST(PromptRun, RefusalsStartNothing) {
  TestShell shell;
  FakeClaude fake;
  const std::string key = std::string(mcp_key_prefix()) + "k";
  // The first four cases are well-formed runs that break one rule each. The last two fail while
  // the run is being read: the array form needs all four elements, and a missing key is named in
  // the message.
  struct Case {
    Json run;
    std::string error;
  } cases[] = {
      {{{"text", " \t"}, {"name", "a"}, {"url", "https://x"}, {"key", key}}, "the prompt is empty"},
      {{{"text", "p"}, {"name", "-a"}, {"url", "https://x"}, {"key", key}}, "invalid server name: \"-a\""},
      {{{"text", "p"}, {"name", "a"}, {"url", "http://x.test/"}, {"key", key}},
       "invalid address: \"http://x.test/\""},
      {{{"text", "p"}, {"name", "a"}, {"url", "https://x"}, {"key", "nokey"}}, "invalid key"},
      {Json::array({"p", "a", "https://x"}),
       "invalid args `run` for command `claude_prompt_run`: invalid length 3, expected struct PromptRun with "
       "4 "
       "elements"},
      {{{"text", "p"}, {"name", "a"}, {"url", "https://x"}},
       "invalid args `run` for command `claude_prompt_run`: missing field `key`"},
  };
  for (const auto& c : cases) {
    // Each case gets its own channels, so a message left by one refusal could not be blamed on
    // another.
    auto channels = std::make_shared<testing::TestChannels>();
    auto answer =
        invoke(shell, "claude_prompt_run", Json{{"run", c.run}, {"onEvent", "__CHANNEL__:1"}}, {}, channels);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, c.error);
    EXPECT_TRUE(channels->sink(1)->messages().empty());
  }
  EXPECT_EQ(fake.calls(), 0);
}

}  // namespace
}  // namespace quilo::claude

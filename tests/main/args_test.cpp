// Argument kinds the table uses, read directly: whole numbers, signed numbers,
// optional values, lists, records and channel references.
#include <gtest/gtest.h>

#include "main/args.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

struct Clip {
  double x, y, width, height;
};
void from_json(const Json& j, Clip& c) {
  j.at("x").get_to(c.x);
  j.at("y").get_to(c.y);
  j.at("width").get_to(c.width);
  j.at("height").get_to(c.height);
}

// Reads with `read` from a call named "probe" and answers the error text, or "".
template <class Read>
std::string error_of(Json payload, Read read) {
  testing::TestShell shell;
  shell::CommandCall call{"probe", std::move(payload), {}, nullptr, std::make_shared<testing::TestChannels>(),
                          "main"};
  app::Args args(call, shell);
  try {
    read(args);
  } catch (const app::ArgError& e) {
    return e.text;
  }
  return "";
}

// The records read strictly refuse a member given twice instead of taking the
// last one (a second "prompt" once reached the tool).
TEST(Args, StrictRecordsRefuseAMemberGivenTwice) {
  testing::TestShell shell;
  struct Case {
    const char* command;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"claude_run", R"({"request":{"prompt":"a","cwd":"/nowhere","prompt":"b"},"onEvent":"__CHANNEL__:1"})",
       "invalid args `request` for command `claude_run`: duplicate field `prompt`"},
      {"archivio_chat", R"({"run":{"text":"a","text":"b"},"onEvent":"__CHANNEL__:1"})",
       "invalid args `run` for command `archivio_chat`: duplicate field `text`"},
      {"iterate_screenshot", R"({"clip":{"x":0,"y":0,"width":5,"height":5,"x":9}})",
       "invalid args `clip` for command `iterate_screenshot`: duplicate field `x`"},
      // Not a record: read as before.
      {"claude_stop", R"({"id":1,"id":2})", "la sessione è già finita"},
  };
  for (const auto& c : cases) {
    auto answer = testing::invoke_text(shell, c.command, c.text);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_EQ(answer->text, c.error) << c.command;
  }
}

TEST(Args, WholeNumbers) {
  const std::string prefix = "invalid args `id` for command `probe`: ";
  EXPECT_EQ(error_of(Json{{"id", 7}}, [](app::Args& a) { EXPECT_EQ(a.u32("id"), 7u); }), "");
  EXPECT_EQ(error_of(Json{{"id", -1}}, [](app::Args& a) { a.u32("id"); }),
            prefix + "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(error_of(Json{{"id", 4294967296}}, [](app::Args& a) { a.u32("id"); }),
            prefix + "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(error_of(Json{{"id", 1.5}}, [](app::Args& a) { a.u32("id"); }),
            prefix + "invalid type: floating point `1.5`, expected u32");
}

TEST(Args, OptionalSignedNumberMayBeMissingOrNull) {
  EXPECT_EQ(error_of(Json::object(), [](app::Args& a) { EXPECT_FALSE(a.opt_i64("context")); }), "");
  EXPECT_EQ(error_of(Json{{"context", nullptr}}, [](app::Args& a) { EXPECT_FALSE(a.opt_i64("context")); }),
            "");
  EXPECT_EQ(error_of(Json{{"context", -3}}, [](app::Args& a) { EXPECT_EQ(a.opt_i64("context"), -3); }), "");
  EXPECT_EQ(error_of(Json{{"context", "3"}}, [](app::Args& a) { a.opt_i64("context"); }),
            "invalid args `context` for command `probe`: invalid type: string \"3\", expected i64");
}

TEST(Args, ListsOfTexts) {
  EXPECT_EQ(error_of(Json{{"keep", {"a", "b"}}},
                     [](app::Args& a) {
                       EXPECT_EQ(a.opt_texts("keep"), (std::vector<std::string>{"a", "b"}));
                     }),
            "");
  EXPECT_EQ(error_of(Json{{"keep", {"a", 1}}}, [](app::Args& a) { a.opt_texts("keep"); }),
            "invalid args `keep` for command `probe`: invalid type: integer `1`, expected a string");
}

TEST(Args, RecordsReportTheReadersMessage) {
  EXPECT_EQ(error_of(Json{{"clip", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}}},
                     [](app::Args& a) { EXPECT_EQ(a.opt_record<Clip>("clip")->width, 3); }),
            "");
  auto text = error_of(Json{{"clip", {{"x", 1}}}}, [](app::Args& a) { a.opt_record<Clip>("clip"); });
  EXPECT_TRUE(text.starts_with("invalid args `clip` for command `probe`: ")) << text;
  EXPECT_NE(text.find("y"), std::string::npos) << text;
}

TEST(Args, ChannelReferences) {
  const std::string bad =
      "invalid args `onEvent` for command `probe`: invalid channel value `%s`, expected a "
      "string in the `__CHANNEL__:ID` format";
  auto expected = [&](const std::string& value) {
    std::string text = bad;
    text.replace(text.find("%s"), 2, value);
    return text;
  };
  EXPECT_EQ(error_of(Json{{"onEvent", "__CHANNEL__:12"}},
                     [](app::Args& a) { EXPECT_TRUE(a.text_channel("onEvent")); }),
            "");
  for (const char* value : {"channel", "__CHANNEL__:", "__CHANNEL__:x1", "__CHANNEL__:1 ", "__channel__:1"}) {
    EXPECT_EQ(error_of(Json{{"onEvent", value}}, [](app::Args& a) { a.text_channel("onEvent"); }),
              expected(value))
        << value;
  }
}

TEST(Args, RawRequestsKeepTheBodyAndHeaders) {
  testing::TestShell shell;
  shell::Headers headers;
  headers.add("X-File-Name", "a%20b.txt");
  headers.add("x-bad", "caf\xc3\xa9");
  shell::CommandCall call{"probe", Bytes{1, 2}, headers, nullptr, nullptr, "main"};
  app::Args args(call, shell);
  auto raw = args.raw();
  ASSERT_TRUE(raw.body);
  EXPECT_EQ(*raw.body, (Bytes{1, 2}));
  EXPECT_EQ(raw.header_text("x-file-name"), "a%20b.txt");
  EXPECT_EQ(raw.header_text("x-bad"), "");
  EXPECT_EQ(raw.header_text("x-missing"), "");

  shell::CommandCall json_call{"probe", Json::object(), {}, nullptr, nullptr, "main"};
  app::Args json_args(json_call, shell);
  EXPECT_FALSE(json_args.raw().body);
}

}  // namespace
}  // namespace quilo

// The call page's binding: which contexts may call it, and what a binding
// message must look like before the dispatcher sees it.
#include <gtest/gtest.h>

#include "call_window/base64.hpp"
#include "call_window/binding_call.hpp"
#include "call_window/page_contexts.hpp"

namespace quilo::call_window {
namespace {

// Builds the description of one script context. A non-default context gets the type "isolated", so
// the flag and the type always agree.
Json context(std::int64_t id, std::string origin, std::string frame, bool is_default) {
  return Json{
      {"auxData",
       {{"frameId", frame}, {"isDefault", is_default}, {"type", is_default ? "default" : "isolated"}}},
      {"id", id},
      {"name", ""},
      {"origin", origin}};
}

// Context 1 alone meets all three conditions. Context 2 has the wrong frame, 3 is not the frame's
// default context, 4 has the wrong origin, and 5 has both a wrong frame and a wrong origin.
TEST(PageContexts, OnlyTheTopFramesDefaultContextOfTheCallOriginMayCall) {
  PageContexts contexts;
  contexts.set_top_frame("TOP");
  contexts.created(context(1, "https://call.quilo.invalid", "TOP", true));
  contexts.created(
      context(2, "https://call.quilo.invalid", "CHILD", true));  // a srcdoc frame inherits the origin
  contexts.created(context(3, "https://call.quilo.invalid", "TOP", false));  // an isolated world
  contexts.created(context(4, "https://example.test", "TOP", true));         // the top frame elsewhere
  contexts.created(context(5, "null", "CHILD", true));                       // a sandboxed frame
  contexts.created(Json("not an object"));
  // Neither malformed description may throw or register anything. The text id "6" must not be read
  // as the number 6, which the table below looks up; 99 was never announced.
  contexts.created(Json{{"id", "6"}});
  struct Case {
    std::int64_t id;
    bool allowed;
  } cases[] = {{1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false}, {99, false}};
  for (const auto& c : cases) {
    auto checked = contexts.check(c.id);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.id;
    if (!checked) {
      // The refusal names the context asked for, for instance "binding call refused: context 2 is
      // not the call page's top frame".
      EXPECT_EQ(checked.error(), "binding call refused: context " + std::to_string(c.id) +
                                     " is not the call page's top frame");
    }
  }
}

TEST(PageContexts, DestroyedClearedAndUnknownTopFrameRefuse) {
  PageContexts contexts;
  // The context is announced before the top frame is known. It is refused for now but remembered,
  // so the same context passes once set_top_frame names its frame, without being announced again.
  contexts.created(context(1, "https://call.quilo.invalid", "TOP", true));
  EXPECT_FALSE(contexts.check(1)) << "no top frame known yet";
  contexts.set_top_frame("TOP");
  EXPECT_TRUE(contexts.check(1));
  contexts.destroyed(1);
  EXPECT_FALSE(contexts.check(1));
  // A new context with the same frame and origin as the one accepted above, so it is cleared()
  // that makes the check refuse it.
  contexts.created(context(2, "https://call.quilo.invalid", "TOP", true));
  contexts.cleared();
  EXPECT_FALSE(contexts.check(2));
}

TEST(BindingCall, ReadsJsonAndBytesCommands) {
  // The body is JSON text inside a JSON string and is parsed separately from the message around
  // it. The charset parameter does not stop the content type from counting as JSON.
  auto json = read_binding_call(
      R"({"id":3,"cmd":"plugin:fs|write_file","headers":{"Content-Type":"application/json; charset=utf-8"},"body":"{\"a\":1,\"a\":2}"})");
  ASSERT_TRUE(std::holds_alternative<BindingCall>(json));
  const auto& call = std::get<BindingCall>(json);
  EXPECT_EQ(call.id, 3u);
  EXPECT_EQ(call.name, "plugin:fs|write_file");
  // Looked up in lower case although it was sent as Content-Type: header names are matched without
  // regard to case.
  EXPECT_EQ(call.headers.get("content-type"), "application/json; charset=utf-8");
  // For a repeated key the last value wins, so a is 2. The repetition is not lost: its path is
  // listed in `repeated`.
  EXPECT_EQ(std::get<Json>(call.payload), (Json{{"a", 2}}));
  EXPECT_EQ(call.repeated, (std::vector<JsonPath>{{"a"}}));

  auto empty =
      read_binding_call(R"({"id":4,"cmd":"app_profile","headers":{"content-type":"application/json"}})");
  ASSERT_TRUE(std::holds_alternative<BindingCall>(empty));
  // A JSON command without a body gets an empty object, not null.
  EXPECT_EQ(std::get<Json>(std::get<BindingCall>(empty).payload), Json::object());

  // The length is given explicitly because the text starts with a zero byte, at which a plain C
  // string would end. In base64 the three bytes 00 01 ff become AAH/.
  const std::string raw("\0\x01\xff", 3);
  auto bytes = read_binding_call(
      R"({"id":5,"cmd":"save_download","headers":{"Content-Type":"application/octet-stream","x-file-name":"a.bin"},"bytes":")" +
      to_base64(raw) + "\"}");
  ASSERT_TRUE(std::holds_alternative<BindingCall>(bytes));
  const auto& raw_call = std::get<BindingCall>(bytes);
  EXPECT_EQ(std::get<Bytes>(raw_call.payload), Bytes(raw.begin(), raw.end()));
  EXPECT_EQ(raw_call.headers.get("x-file-name"), "a.bin");
}

// A refusal keeps the id whenever a positive whole number could be read, so that the caller can
// still be answered. Wrong shapes share one text; an empty command, a bad body, bad base64 and
// excess size each have their own.
TEST(BindingCall, MalformedOversizedAndBadBodiesAreRefusedWithTheDispatchersTexts) {
  const std::string not_command = "invalid IPC request: the binding message is not a command";
  struct Case {
    const char* name;
    std::string message;
    // None when the message has no usable id; zero, negative and text ids count as unusable.
    std::optional<std::uint64_t> id;
    std::string text;
  } cases[] = {
      {"not JSON", "{", std::nullopt, not_command},
      {"not an object", "[1]", std::nullopt, not_command},
      {"no id", R"({"cmd":"app_profile"})", std::nullopt, not_command},
      {"zero id", R"({"id":0,"cmd":"app_profile"})", std::nullopt, not_command},
      {"negative id", R"({"id":-1,"cmd":"app_profile"})", std::nullopt, not_command},
      {"text id", R"({"id":"1","cmd":"app_profile"})", std::nullopt, not_command},
      {"no command", R"({"id":1})", 1, not_command},
      {"command not text", R"({"id":1,"cmd":7})", 1, not_command},
      {"headers not an object", R"({"id":1,"cmd":"a","headers":[]})", 1, not_command},
      {"header not text", R"({"id":1,"cmd":"a","headers":{"x-a":1}})", 1, not_command},
      {"both body and bytes", R"({"id":1,"cmd":"a","body":"{}","bytes":""})", 1, not_command},
      {"empty command", R"({"id":1,"cmd":""})", 1, "invalid IPC request: unknown command name"},
      {"body not JSON", R"({"id":2,"cmd":"a","headers":{"content-type":"application/json"},"body":"{"})", 2,
       "invalid IPC request: the body is not valid JSON"},
      {"bytes not base64", R"({"id":2,"cmd":"a","bytes":"***"})", 2,
       "invalid IPC request: the bytes are not base64"},
      {"too large", R"({"id":1,"cmd":"a","body":")" + std::string(200, 'x') + "\"}", std::nullopt,
       "invalid IPC request: the binding message is too large"},
  };
  for (const auto& c : cases) {
    // The limit of 128 is exceeded only by the last case, with its 200 letters. That case expects
    // no id although the message contains id 1, so the size has to be checked before anything is
    // read from the message.
    auto read = read_binding_call(c.message, 128);
    ASSERT_TRUE(std::holds_alternative<BindingRefusal>(read)) << c.name;
    EXPECT_EQ(std::get<BindingRefusal>(read).id, c.id) << c.name;
    EXPECT_EQ(std::get<BindingRefusal>(read).text, c.text) << c.name;
  }
}

TEST(BindingCall, AnswersCarryTheirKind) {
  // The body is passed on as text: "null" stays a four-letter string and does not become a JSON
  // null.
  EXPECT_EQ(json_answer(1, "null"),
            (Json{{"body", "null"}, {"id", 1}, {"status", 200}, {"type", "application/json"}}));
  // Bytes travel as base64, since JSON strings can't hold arbitrary bytes. The two bytes of "ab"
  // fill three characters, and one = pads them to four: YWI=.
  EXPECT_EQ(bytes_answer(2, Bytes{'a', 'b'}),
            (Json{{"body", "YWI="}, {"id", 2}, {"status", 200}, {"type", "application/octet-stream"}}));
  // The status tells a refusal from an answer: 400 with the message as plain text, against 200 for
  // both kinds of result.
  EXPECT_EQ(error_answer(3, "no"),
            (Json{{"body", "no"}, {"id", 3}, {"status", 400}, {"type", "text/plain; charset=utf-8"}}));
}

}  // namespace
}  // namespace quilo::call_window

// The token store through the real dispatcher. The keyring cases need the
// session that scripts/with-keyring sets up (QUILO_KEYRING_TEST=1); the
// unavailable cases run without any session bus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "secrets/token_store.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

using testing::invoke;
using testing::Settled;
using testing::TestShell;

bool in_keyring_session() {
  const char* flag = std::getenv("QUILO_KEYRING_TEST");
  return flag != nullptr && std::string_view(flag) == "1";
}

// Runs a command that must answer. With no answer it records a failure and returns a made-up
// error, so callers can read the result without checking for an empty one.
Settled call(TestShell& shell, const char* name, Json args = Json::object()) {
  auto answer = invoke(shell, name, std::move(args));
  EXPECT_TRUE(answer) << name;
  return answer.value_or(Settled{Settled::Kind::error, "no answer", {}});
}

// Compares the serialised JSON, so a stored text is expected with its quotes, while a bare null
// stands for no item or no value.
void expect_json(const Settled& answer, std::string_view json_text) {
  EXPECT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  EXPECT_EQ(answer.text, json_text);
}

class TokenStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP also returns from SetUp, so outside the test session the delete below does not
    // run and no real keyring is touched.
    if (!in_keyring_session()) GTEST_SKIP() << "needs scripts/with-keyring";
    // The keyring outlives the shell, so an item left by an earlier test has to go first. Deleting
    // is fine when there is none.
    expect_json(call(shell_, "token_secret_delete"), "null");
  }
  TestShell shell_;
};

TEST_F(TokenStore, MissingItemReadsAsNullAndDeletesQuietly) {
  expect_json(call(shell_, "token_secret_get"), "null");
  expect_json(call(shell_, "token_secret_delete"), "null");
  expect_json(call(shell_, "token_secret_delete"), "null");
}

TEST_F(TokenStore, RoundTripKeepsEveryByte) {
  // Covers a typical JSON text, characters of two, three and four bytes in UTF-8, the empty text,
  // which must read back as "" and not as null, and a text of 65536 bytes.
  const std::string texts[] = {
      R"({"accessToken":"a.b.c","refreshToken":"r"})",
      "caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "",
      std::string(64 * 1024, 'x'),
  };
  // The texts are stored one after another without a delete, so each round also overwrites the one
  // before it.
  for (const auto& text : texts) {
    expect_json(call(shell_, "token_secret_set", Json{{"value", text}}), "null");
    const Settled read = call(shell_, "token_secret_get");
    ASSERT_EQ(read.kind, Settled::Kind::json) << read.text;
    EXPECT_EQ(read.value(), Json(text));
  }
}

TEST_F(TokenStore, SecondWriteReplacesTheOneItem) {
  expect_json(call(shell_, "token_secret_set", Json{{"value", "first"}}), "null");
  expect_json(call(shell_, "token_secret_set", Json{{"value", "second"}}), "null");
  expect_json(call(shell_, "token_secret_get"), "\"second\"");
  expect_json(call(shell_, "token_secret_delete"), "null");
  // Null after a single delete shows that the second write left no older item behind.
  expect_json(call(shell_, "token_secret_get"), "null");
}

TEST_F(TokenStore, ItemsOfOtherApplicationsStayApart) {
  // Goes to the secrets layer directly, because the commands offer no way to name another
  // application.
  ASSERT_TRUE(secrets::set("app.other.test", "theirs"));
  expect_json(call(shell_, "token_secret_set", Json{{"value", "ours"}}), "null");
  expect_json(call(shell_, "token_secret_delete"), "null");
  const auto theirs = secrets::get("app.other.test");
  ASSERT_TRUE(theirs) << theirs.error();
  EXPECT_EQ(*theirs, "theirs");
  // SetUp deletes only the app's own item, so this one has to be removed here.
  ASSERT_TRUE(secrets::remove("app.other.test"));
}

TEST_F(TokenStore, ArgumentErrors) {
  const Settled missing = call(shell_, "token_secret_set");
  EXPECT_EQ(missing.kind, Settled::Kind::error);
  EXPECT_EQ(missing.text,
            "invalid args `value` for command `token_secret_set`: command token_secret_set missing required "
            "key value");
  const Settled wrong = call(shell_, "token_secret_set", Json{{"value", 5}});
  EXPECT_EQ(wrong.kind, Settled::Kind::error);
  // Only the start of the text is fixed here; what follows the argument and command is not
  // compared.
  EXPECT_TRUE(wrong.text.starts_with("invalid args `value` for command `token_secret_set`")) << wrong.text;
}

TEST_F(TokenStore, ATextWithANulIsRefusedAndTheStoredOneKept) {
  expect_json(call(shell_, "token_secret_set", Json{{"value", "kept"}}), "null");
  // The length 3 is needed to include the NUL and the "b"; otherwise the text would be just "a"
  // and perfectly storable.
  const Settled refused = call(shell_, "token_secret_set", Json{{"value", std::string("a\0b", 3)}});
  EXPECT_EQ(refused.kind, Settled::Kind::error);
  EXPECT_EQ(refused.text, secrets::nul_refused);
  // The refusal must come before the stored item is changed.
  expect_json(call(shell_, "token_secret_get"), "\"kept\"");
}

// A locked collection makes the keyring show an unlock prompt, which nobody
// answers here: every call must give up within its limit, so the front end
// can fall back to its file store. Runs in a keyring session of its own (the
// collection stays locked).
TEST(TokenStoreLocked, APromptNobodyAnswersEndsAtTheLimit) {
  const char* flag = std::getenv("QUILO_KEYRING_LOCK_TEST");
  if (flag == nullptr || std::string_view(flag) != "1") GTEST_SKIP() << "needs its own keyring session";
  TestShell shell;
  // The lock has to succeed, or the calls below would be timed against an open keyring. An exit
  // status of 0 confirms it.
  ASSERT_EQ(std::system(
                "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
                "--method org.freedesktop.Secret.Service.Lock "
                "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null"),
            0);
  for (const auto& [name, args] : {std::pair<const char*, Json>{"token_secret_set", Json{{"value", "v"}}},
                                   {"token_secret_get", Json::object()}}) {
    // The clock restarts for each call, so each one has the full limit, plus five seconds of
    // slack.
    const auto started = std::chrono::steady_clock::now();
    auto answer = invoke(shell, name, args);
    ASSERT_TRUE(answer) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, secrets::keyring_limit + std::chrono::seconds(5))
        << name;
    // The kind of answer is left open; if it is an error, it must carry a text.
    if (answer->kind == Settled::Kind::error) {
      EXPECT_FALSE(answer->text.empty()) << name;
    }
  }
}

TEST(TokenStoreUnavailable, EveryCallFailsQuicklyWithTheLayersText) {
  // The opposite of the fixture's condition: in a keyring session the calls could succeed, so this
  // test is skipped there.
  if (in_keyring_session()) GTEST_SKIP() << "runs without a session bus";
  TestShell shell;
  // One clock covers all three calls, so the 20 seconds below are their total.
  const auto started = std::chrono::steady_clock::now();
  const std::pair<const char*, Json> calls[] = {
      {"token_secret_get", Json::object()},
      {"token_secret_set", Json{{"value", "v-secret"}}},
      {"token_secret_delete", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    const Settled answer = call(shell, name, args);
    EXPECT_EQ(answer.kind, Settled::Kind::error) << name;
    EXPECT_FALSE(answer.text.empty()) << name;
    // Error texts may be shown or logged, so the value being stored must not appear in them.
    EXPECT_EQ(answer.text.find("v-secret"), std::string::npos) << answer.text;
  }
  // The front end falls back to its file store only once the call fails.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace quilo

// The dispatcher as the front end meets it: names, argument reading and the
// exact texts of every refusal.
#include <gtest/gtest.h>

#include "archivio/local_chat.hpp"
#include "main/call_guard.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

using testing::invoke;
using testing::Settled;
using testing::TestShell;

TEST(Dispatcher, NamesMatchExactlyAndCaseSensitively) {
  TestShell shell;
  for (const char* name : {"App_profile", "APP_PROFILE", "app_profil", "app_profilee", "", " app_profile"}) {
    EXPECT_FALSE(invoke(shell, name).has_value()) << name;
  }
  EXPECT_TRUE(invoke(shell, "app_profile").has_value());
}

TEST(Dispatcher, EveryRowHasADistinctNameAndABody) {
  auto table = app::command_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_NE(table[i].body, nullptr) << table[i].name;
    if (i > 0) {
      EXPECT_LT(table[i - 1].name, table[i].name);
    }
  }
}

TEST(Dispatcher, AppProfileIsAlwaysNull) {
  TestShell shell;
  for (int i = 0; i < 3; ++i) {
    auto answer = invoke(shell, "app_profile");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Settled::Kind::json);
    EXPECT_EQ(answer->text, "null");
  }
}

TEST(Dispatcher, LocalChatStopRaisesTheGenerationByOneEachTime) {
  TestShell shell;
  const auto before = archivio::local_chat_generation().load();
  for (int i = 0; i < 2; ++i) {
    auto answer = invoke(shell, "archivio_local_chat_stop");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "null");
  }
  EXPECT_EQ(archivio::local_chat_generation().load(), before + 2);
}

TEST(Dispatcher, CallGuardSetsAndClearsTheRecordingFlag) {
  TestShell shell;
  ASSERT_TRUE(invoke(shell, "call_guard", Json{{"on", true}}));
  EXPECT_TRUE(app::call_recording().load());
  ASSERT_TRUE(invoke(shell, "call_guard", Json{{"on", false}}));
  EXPECT_FALSE(app::call_recording().load());
}

struct RefusalCase {
  const char* what;
  std::variant<Json, Bytes> payload;
  std::string expected;
};

TEST(Dispatcher, ArgumentRefusalsCarryTheShellsTexts) {
  const std::string prefix = "invalid args `on` for command `call_guard`: ";
  const RefusalCase cases[] = {
      {"missing key", Json::object(), prefix + "command call_guard missing required key on"},
      {"payload is an array", Json::array({true}), prefix + "command call_guard missing required key on"},
      {"payload is null", Json(nullptr), prefix + "command call_guard missing required key on"},
      {"bytes where JSON is expected", Bytes{1, 2, 3},
       prefix + "command call_guard expected a value for key on but the IPC call used a bytes payload"},
      {"text where a flag is expected", Json{{"on", "yes"}},
       prefix + "invalid type: string \"yes\", expected a boolean"},
      {"number where a flag is expected", Json{{"on", 1}},
       prefix + "invalid type: integer `1`, expected a boolean"},
      {"null for a required flag", Json{{"on", nullptr}}, prefix + "invalid type: null, expected a boolean"},
  };
  TestShell shell;
  for (const auto& c : cases) {
    auto answer = invoke(shell, "call_guard", c.payload);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->kind, Settled::Kind::error) << c.what;
    EXPECT_EQ(answer->text, c.expected) << c.what;
  }
}

TEST(Dispatcher, UnknownMembersAreIgnored) {
  TestShell shell;
  auto answer = invoke(shell, "call_guard", Json{{"on", false}, {"extra", 42}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Settled::Kind::json);
}

}  // namespace
}  // namespace quilo

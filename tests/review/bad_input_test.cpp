// Every site-review command answers bad input with one error text and never
// crashes: missing keys, wrong types, bytes where JSON is expected.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo::review {
namespace {

using testing::invoke;
using testing::Settled;
using testing::TestShell;

// One shell serves the whole table, so the rows share its state. The iterate_start rows all fail
// while their arguments are read, which is why the later rows can still expect the answer that the
// site is not open.
TEST(ReviewCommands, BadInputIsAnsweredNotFatal) {
  TestShell shell;
  struct Case {
    const char* command;
    // A payload is either JSON or raw bytes. Holding both lets a row send the form its command
    // does not take, such as bytes to iterate_navigate or null to review_write_file.
    std::variant<Json, Bytes> payload;
    std::string expected;
  };
  // The rows also fix the order of the checks. iterate_start with `url` 5 lacks `overlay` and
  // `events` too, yet the answer names `url`; the `events` row has to supply the three arguments
  // before it to get that far. A number of the right type but out of range, such as -1 for u32, is
  // an "invalid value", while the text "7" for i64 is an "invalid type". iterate_stop is no error
  // even with nothing open: it answers "null".
  const Case cases[] = {
      {"iterate_start", Json::object(),
       "invalid args `site` for command `iterate_start`: command iterate_start missing required key site"},
      {"iterate_start", Json{{"site", "a"}, {"url", 5}},
       "invalid args `url` for command `iterate_start`: invalid type: integer `5`, expected a string"},
      {"iterate_start",
       Json{{"site", "a"}, {"url", "https://a.example"}, {"overlay", ""}, {"events", "nope"}},
       "invalid args `events` for command `iterate_start`: invalid channel value `nope`, expected a string "
       "in the "
       "`__CHANNEL__:ID` format"},
      {"iterate_navigate", Bytes{1, 2},
       "invalid args `url` for command `iterate_navigate`: command iterate_navigate expected a value for key "
       "url but "
       "the IPC call used a bytes payload"},
      {"iterate_eval", Json{{"expression", "1"}, {"context", "7"}},
       "invalid args `context` for command `iterate_eval`: invalid type: string \"7\", expected i64"},
      {"iterate_viewport", Json{{"width", -1}, {"mobile", false}},
       "invalid args `width` for command `iterate_viewport`: invalid value: integer `-1`, expected u32"},
      {"iterate_viewport", Json{{"width", 390}},
       "invalid args `mobile` for command `iterate_viewport`: command iterate_viewport missing required key "
       "mobile"},
      {"iterate_screenshot", Json{{"clip", "all"}},
       "invalid args `clip` for command `iterate_screenshot`: invalid type: string \"all\", expected struct "
       "Clip"},
      {"iterate_screenshot", Json{{"clip", {{"x", 0}, {"y", 0}, {"width", 5}}}},
       "invalid args `clip` for command `iterate_screenshot`: missing field `height`"},
      {"iterate_screenshot", Json::object(), "Il sito non è aperto nella finestra della revisione."},
      {"iterate_eval", Json{{"expression", "1"}}, "Il sito non è aperto nella finestra della revisione."},
      {"iterate_navigate", Json{{"url", "https://a.example"}},
       "Il sito non è aperto nella finestra della revisione."},
      {"iterate_front", Json(nullptr), "Il sito non è aperto nella finestra della revisione."},
      {"iterate_stop", Json::array(), "null"},
      {"browser_status", Bytes{}, ""},
      {"review_workspace", Json{{"company", 12}, {"instance", "3"}},
       "invalid args `company` for command `review_workspace`: invalid type: integer `12`, expected a "
       "string"},
      {"review_read_notes", Json{{"site", "/"}},
       "invalid args `run` for command `review_read_notes`: command review_read_notes missing required key "
       "run"},
      {"review_write_file", Json(nullptr), "expected the file's bytes"},
      {"review_write_file", Bytes{}, "la cartella del sito non esiste: "},
  };
  for (const auto& c : cases) {
    const auto answer = invoke(shell, c.command, c.payload);
    // Ends the test on a command that gave no answer, because the lines below read through
    // `answer`.
    ASSERT_TRUE(answer) << c.command;
    // Only the kind is checked for browser_status, so the empty `expected` in its row is not
    // compared. The std::string makes this a comparison of text rather than of pointers.
    if (std::string(c.command) == "browser_status") {
      EXPECT_EQ(answer->kind, Settled::Kind::json) << "never an error";
      continue;
    }
    // Compares the text without the kind, so error rows and the "null" row pass through the same
    // check. On failure the payload is printed too, since several rows share a command.
    EXPECT_EQ(answer->text, c.expected)
        << c.command << " "
        << (std::holds_alternative<Json>(c.payload) ? std::get<Json>(c.payload).dump() : "<bytes>");
  }
}

}  // namespace
}  // namespace quilo::review

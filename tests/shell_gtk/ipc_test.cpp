// The IPC wire and the admission of calls, in the real application (real
// WebKitGTK window under Xvfb) on fixture pages that report what they saw.
#include <gtest/gtest.h>

#include "shell_gtk/fixture_process.hpp"
#include "shell_gtk/page_results.hpp"

namespace quilo::testing {
namespace {

Json run_page(const std::string& page, const std::string& report_name) {
  FixtureHome home;
  FixtureApp app(home, {"--page=" + page});
  auto report = home.wait_for(report_name);
  EXPECT_TRUE(report.has_value()) << "page " << page
                                  << " reported nothing; entries: " << Json(home.entries()).dump();
  auto status = app.wait_exit();
  EXPECT_TRUE(status && status->success()) << "the app did not exit cleanly after " << page;
  for (const auto& error : home.entries_named("page-error")) ADD_FAILURE() << "page error: " << error.dump();
  return report.value_or(Json::object());
}

TEST(IpcWire, AnswersErrorsBytesChannelsAndEvents) {
  const Json results = run_page("ipc.html", "ipc");

  const PageCallCase cases[] = {
      {"json", true, nullptr},
      {"after_push_state", true, nullptr},
      {"after_hash", true, nullptr},
      {"unknown", false, "Command app_profilE not found"},
      {"bad_args", false,
       "invalid args `on` for command `call_guard`: invalid type: string \"yes\", expected a boolean"},
      {"array_payload", false,
       "invalid args `on` for command `call_guard`: command call_guard missing required key on"},
      {"raw", true, Json::array({250, 3, 2, 1, 'c', 'a', 'f', '%', 'C', '3', '%', 'A', '9'})},
      {"raw_error", false, "expected the file's bytes"},
      {"plugin", true, "0.0.53"},
      {"plugin_unknown", false, "Command plugin:window|available_monitors not found"},
  };
  expect_page_calls(results, cases);
  // A plug-in command the capability does not grant is refused with a text.
  EXPECT_EQ(results["plugin_not_granted"]["ok"], false);
  EXPECT_TRUE(results["plugin_not_granted"]["error"].is_string());

  const Json& stream = results["stream"];
  EXPECT_EQ(stream["answer"]["ok"], true) << stream.dump();
  EXPECT_EQ(stream["count"], 10000);  // several batches
  EXPECT_EQ(stream["in_order"], true);

  // Page emit, emit_to this window, core emit; not emit_to another window,
  // nothing after unlisten.
  const Json expected = Json::array({{{"event", "ping"}, {"payload", {{"n", 1}}}},
                                     {{"event", "ping"}, {"payload", {{"n", 2}}}},
                                     {{"event", "ping"}, {"payload", {{"n", 5}}}}});
  EXPECT_EQ(results["events"], expected);
}

TEST(IpcAdmission, OnlyTheTopLevelAppPageMayCall) {
  FixtureHome home;
  FixtureApp app(home, {"--page=frames.html"});
  auto report = home.wait_for("frames");
  ASSERT_TRUE(report) << Json(home.entries()).dump();
  ASSERT_TRUE(app.wait_exit());

  // The top-level page has the bridge and its call runs.
  EXPECT_EQ((*report)["top"]["bridge"], "object");
  EXPECT_EQ((*report)["top"]["app_command"]["value"], "probed");

  for (const char* frame : {"same_origin", "srcdoc", "data", "blob"}) {
    SCOPED_TRACE(frame);
    const Json& outcome = (*report)[frame];
    ASSERT_TRUE(outcome.is_object()) << report->dump();
    // No bridge is injected into frames, and no call from a frame succeeds:
    // refused with 400 or blocked before it leaves the page.
    EXPECT_EQ(outcome["bridge"], "undefined");
    for (const char* kind : {"app_command", "plugin_command"}) {
      const Json& call = outcome[kind];
      EXPECT_TRUE(call.contains("failed") || call["status"] == 400) << kind << ": " << call.dump();
    }
  }
  // The probe ran once: for the top-level page only.
  const auto probes = home.entries_named("probe");
  ASSERT_EQ(probes.size(), 1u) << Json(probes).dump();
  EXPECT_EQ(probes[0], "main");
}

TEST(CorePlugins, BadInputIsRefusedWithItsTextAndChangesNothing) {
  const Json outcomes = run_page("bad_input.html", "bad-input");
  const std::vector<Json> expected = {
      "invalid args `handler` for command `plugin:event|listen`: missing required key handler",
      "invalid args `handler` for command `plugin:event|listen`: expected an unsigned 32-bit whole number",
      "invalid args `event` for command `plugin:event|listen`: expected a string",
      "invalid args `eventId` for command `plugin:event|unlisten`: expected an unsigned 32-bit whole number",
      nullptr,
      "invalid args `event` for command `plugin:event|emit`: missing required key event",
      "invalid args `target` for command `plugin:event|emit_to`: missing required key target",
      "window \"nowhere\" not found",
      "invalid args `width` for command `plugin:window|set_size`: expected a size between 0 and 100000",
      "invalid args `value` for command `plugin:window|set_size`: expected an object",
      "invalid args `value` for command `plugin:window|set_fullscreen`: missing required key value",
      "Quilo",
      "app windows show only the app's own pages, not https://example.com/",
      "a window with the label \"main\" already exists",
      "invalid args `label` for command `plugin:webview|create_webview_window`: missing required key label",
      "a separate webview data store is not supported",
      "unknown directory: Root",
      "invalid args `path` for command `plugin:path|resolve_directory`: expected a relative path",
      "invalid args `paths` for command `plugin:path|join`: expected a list of strings",
      nullptr,
  };
  ASSERT_EQ(outcomes.size(), expected.size() + 1) << outcomes.dump();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const Json& got = outcomes[i];
    // Answers that succeed with a value (unlisten of an unknown id, the title
    // read with an array payload, get_current) are checked by value.
    EXPECT_EQ(got["ok"] == true ? got["value"] : got["error"], expected[i]) << got.dump();
  }
  EXPECT_EQ(outcomes.back()["windows"], Json::array({"main"})) << "a refused window was created";
}

}  // namespace
}  // namespace quilo::testing

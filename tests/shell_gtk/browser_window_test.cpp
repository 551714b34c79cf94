// The window commands on the call window hosted in the real Chromium (the
// real application under Xvfb, on the fixture page browser_window.html): what
// the browser can do answers as on a webview window, and what it cannot
// (a fixed size, staying on top, a drag the page starts) is refused with a
// text that says so rather than answered as done.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell_gtk/fixture_process.hpp"
#include "shell_gtk/page_results.hpp"

namespace quilo::testing {
namespace {

TEST(BrowserCallWindow, WindowCommandsThroughTheBrowser) {
  if (!std::filesystem::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium";
  FixtureHome home;
  FixtureApp app(home, {"--page=browser_window.html"});
  auto report = home.wait_for("browser-window", std::chrono::seconds(120));
  ASSERT_TRUE(report.has_value()) << "the page reported nothing; entries: " << Json(home.entries()).dump();
  const Json& results = *report;
  auto status = app.wait_exit();
  EXPECT_TRUE(status && status->success()) << "the app did not exit cleanly";
  for (const auto& error : home.entries_named("page-error")) ADD_FAILURE() << "page error: " << error.dump();
  ASSERT_EQ(results["create"]["ok"], true) << results.dump();

  const Json size_700_500{{"width", 700}, {"height", 500}};
  const PageCallCase cases[] = {
      {"title", true, "call in browser"},
      {"set_size", true, nullptr},
      {"outer_size", true, size_700_500},
      {"center", true, nullptr},
      {"centred_size", true, size_700_500},
      {"set_size_bad", false,
       "invalid args `value` for command `plugin:window|set_size`: expected {width, height}"},
      {"is_visible", true, true},
      {"is_resizable", true, true},
      {"is_maximized", true, false},
      {"scale_factor", true, 1.0},
      {"set_focus", true, nullptr},
      {"set_fullscreen", true, nullptr},
      {"is_fullscreen", true, true},
      {"set_fullscreen_off", true, nullptr},
      {"is_fullscreen_off", true, false},
      {"set_resizable_off", false, "The call window in the browser cannot be made fixed in size."},
      {"set_resizable_on", true, nullptr},
      {"set_always_on_top_on", false, "The call window in the browser cannot stay on top of other windows."},
      {"set_always_on_top_off", true, nullptr},
      {"start_dragging", false, "window \"call\" in the browser has no start_dragging"},
      {"destroy", true, nullptr},
      {"after_destroy", false, "window \"call\" not found"},
  };
  expect_page_calls(results, cases);
  // The page's area is the window less the browser's own frame.
  const Json& inner = results["inner_size"]["value"];
  ASSERT_TRUE(inner.is_object()) << results["inner_size"].dump();
  EXPECT_GT(inner["width"].get<int>(), 0);
  EXPECT_LE(inner["width"].get<int>(), 700);
  EXPECT_GT(inner["height"].get<int>(), 0);
  EXPECT_LT(inner["height"].get<int>(), 500);
  EXPECT_TRUE(results["is_focused"]["value"].is_boolean()) << results["is_focused"].dump();
  EXPECT_EQ(results["windows_after_destroy"], Json::array({"main"}));
}

}  // namespace
}  // namespace quilo::testing

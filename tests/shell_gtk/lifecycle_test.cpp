// Start-up, second launches, window state and exit of the real application,
// as separate processes under Xvfb and a private D-Bus session.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "shell_gtk/fixture_process.hpp"

namespace quilo::testing {
namespace {

// Each test runs the application as a child process with a FixtureHome of its own, opens a fixture
// page that plays one scenario, and follows the run through named entries collected in that home.
// Waiting for an entry first proves that the app has reached a known point, and only then does a
// test send a signal or collect the exit status with wait_exit. The list here is compared as a
// whole vector, so a missing, repeated or reordered exit stop fails. Tests that start the app
// twice share one home, and with it the entries and saved files of the earlier process.
const std::vector<Json> stops_in_order = {"review_browser", "claude_runs", "previews"};

TEST(Exit, TermIntAndHupRunTheExitStopsInOrder) {
  // Every signal gets a new home and process. With a shared home the exit-stop entries of one
  // round would add up, and the comparison with three names would fail from the second round on.
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    FixtureHome home;
    FixtureApp app(home, {"--page=idle.html"});
    // The signal must wait for this entry: sent earlier it could reach the process during
    // start-up, and the test would no longer exercise the exit of a running app.
    ASSERT_TRUE(home.wait_for("loaded")) << Json(home.entries()).dump();
    app.signal(number);
    auto status = app.wait_exit();
    ASSERT_TRUE(status) << "no exit after the signal";
    EXPECT_TRUE(status->success()) << status->describe();
    EXPECT_EQ(home.entries_named("exit-stop"), stops_in_order);
  }
}

TEST(Exit, ARecordedCallHoldsTheFirstQuitOnly) {
  FixtureHome home;
  FixtureApp app(home, {"--page=guard.html"});
  auto armed = home.wait_for("armed");
  ASSERT_TRUE(armed) << Json(home.entries()).dump();
  EXPECT_EQ(*armed, Json::array({"main", "call"}));
  ASSERT_TRUE(home.wait_for("call-loaded"));

  app.signal(SIGTERM);
  auto quit = home.wait_for("call-quit");
  ASSERT_TRUE(quit) << "the held quit sent no call-quit";
  EXPECT_TRUE(quit->is_null());
  EXPECT_TRUE(home.wait_for("call-quit-in-call")) << "call-quit is a global event";
  // This looks at the log between the two signals, after call-quit has been seen. Checked only at
  // the end, stops run too early could not be told from stops run by the second quit.
  EXPECT_TRUE(home.entries_named("exit-stop").empty()) << "the held quit must not run the exit stops";

  app.signal(SIGTERM);
  auto status = app.wait_exit();
  ASSERT_TRUE(status) << "the second quit did not end the app";
  EXPECT_TRUE(status->success()) << status->describe();
  EXPECT_EQ(home.entries_named("exit-stop"), stops_in_order);
  // The second signal must go straight to the exit stops. A count of two would mean that the page
  // was asked again, so a page that does not answer could hold the app for good.
  EXPECT_EQ(home.entries_named("call-quit").size(), 1u);
}

TEST(Exit, CtrlQIsAnExitRequest) {
  FixtureHome home;
  FixtureApp app(home, {"--page=idle.html"});
  ASSERT_TRUE(home.wait_for("loaded")) << Json(home.entries()).dump();
  // No window manager runs under Xvfb: give the window the focus directly.
  process::Command keys;
  keys.program = "/usr/bin/xdotool";
  // Both --sync options make xdotool wait, first for a window whose title is exactly Quilo, then
  // for the focus to arrive. Without them the key could be sent before the window can take it.
  keys.args = {"search", "--sync", "--name", "^Quilo$", "windowfocus", "--sync", "key", "ctrl+q"};
  auto sent = process::spawn(std::move(keys));
  ASSERT_TRUE(sent) << sent.error();
  ASSERT_TRUE(sent->wait());
  auto status = app.wait_exit();
  ASSERT_TRUE(status) << "Ctrl+Q did not end the app";
  EXPECT_TRUE(status->success()) << status->describe();
  EXPECT_EQ(home.entries_named("exit-stop"), stops_in_order);
}

TEST(Exit, ClosingTheLastWindowEndsTheApp) {
  FixtureHome home;
  FixtureApp app(home, {"--page=close_main.html"});
  auto left = home.wait_for("main-closed");
  ASSERT_TRUE(left) << Json(home.entries()).dump();
  // The entry lists the windows left after the main one has gone. The call window alone keeps the
  // app running, and since no signal follows, the exit below has to come from that window closing
  // too.
  EXPECT_EQ(*left, Json::array({"call"}));
  auto status = app.wait_exit();
  ASSERT_TRUE(status) << "closing the last window did not end the app";
  EXPECT_TRUE(status->success()) << status->describe();
  EXPECT_EQ(home.entries_named("exit-stop"), stops_in_order);
}

TEST(Exit, AFailedUpdaterRegistrationEndsTheAppWithACrashReport) {
  FixtureHome home;
  FixtureApp app(home, {"--page=idle.html"}, "app.quilo.fixture", {{"QUILO_TEST_DAMAGED_RELEASE_KEY", "1"}});
  auto status = app.wait_exit();
  ASSERT_TRUE(status);
  // Success is not enough here: the exact code separates this deliberate failure from a normal
  // exit and from an end by a signal.
  EXPECT_EQ(status->code(), 101) << status->describe();
  // The report is read after the process has ended, so it cannot be half written. If the file is
  // missing, the stream yields an empty string and the search for the message fails with that text
  // shown.
  std::ifstream in(home.root() / "data" / "app.quilo.fixture" / "crash-report.txt");
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(report.find("Failed to setup app: "), std::string::npos) << report;
  EXPECT_TRUE(home.entries_named("ready").empty()) << "setup went on after the updater failed";
}

TEST(SingleInstance, ASecondLaunchHandsItsLaunchLinksToTheFirst) {
  FixtureHome home;
  FixtureApp first(home, {"--page=deeplink.html", "quilo-test://start?step=1"});
  auto current = home.wait_for("current");
  ASSERT_TRUE(current) << Json(home.entries()).dump();
  EXPECT_EQ(*current, Json::array({"quilo-test://start?step=1"}));

  struct Launch {
    std::vector<std::string> args;
    // Holds all new-url entries expected so far, not just those of this launch, because the first
    // app keeps adding to the same log. The second row repeats the list of the first: a launch
    // without links adds no entry.
    std::vector<Json> new_urls_after;
  };
  // Links of one launch arrive together as one array, so the third row adds one entry with two
  // links. The web address in the first row is dropped, the scheme matches in either case, and in
  // the last row the malformed link is left out while its neighbour still arrives.
  const Launch launches[] = {
      {{"--page=deeplink.html", "quilo-test://open?x=1", "https://example.com/"},
       {Json::array({"quilo-test://open?x=1"})}},
      {{"--page=deeplink.html"}, {Json::array({"quilo-test://open?x=1"})}},
      {{"QUILO-TEST:second", "quilo-test://third"},
       {Json::array({"quilo-test://open?x=1"}), Json::array({"QUILO-TEST:second", "quilo-test://third"})}},
      // Bytes that are not UTF-8 once ended the running app.
      {{"quilo-test://bad?\xff\xfe", "quilo-test://fourth"},
       {Json::array({"quilo-test://open?x=1"}), Json::array({"QUILO-TEST:second", "quilo-test://third"}),
        Json::array({"quilo-test://fourth"})}},
  };
  for (const auto& launch : launches) {
    SCOPED_TRACE(launch.args.back());
    FixtureApp second(home, launch.args);
    auto status = second.wait_exit();
    ASSERT_TRUE(status) << "the second launch kept running";
    EXPECT_TRUE(status->success()) << status->describe();
    // Waits only if entries are still due. In the second row one is expected and one is there, so
    // the list is compared at once; a wait would look for something that must not come.
    if (launch.new_urls_after.size() > home.entries_named("new-url").size()) {
      ASSERT_TRUE(home.wait_for("new-url", std::chrono::seconds(30), launch.new_urls_after.size()));
    }
    EXPECT_EQ(home.entries_named("new-url"), launch.new_urls_after);
    // The ready entry of the first app must stay the only one. A second launch that also got
    // through setup would raise the count to two even if it then exited with success.
    EXPECT_EQ(home.entries_named("ready").size(), 1u) << "a second instance started its own app";
  }
  first.signal(SIGTERM);
  auto ended = first.wait_exit();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->success()) << ended->describe();
}

TEST(WindowState, MainComesBackWithItsSizeTheCallWindowDoesNot) {
  FixtureHome home;
  {
    // The inner block ends the life of the first app object before its state file is read and
    // before the next start, so the two runs on the same home do not overlap.
    FixtureApp app(home, {"--page=state.html"});
    auto size = home.wait_for("size");
    ASSERT_TRUE(size) << Json(home.entries()).dump();
    EXPECT_EQ(*size, (Json{{"width", 1200}, {"height", 660}})) << "the configured size on a first start";
    // The resize has to be seen before the signal. Otherwise the app could save 1200 by 660 and
    // the restart would prove nothing about remembered sizes.
    auto resized = home.wait_for("resized");
    ASSERT_TRUE(resized);
    ASSERT_EQ(*resized, (Json{{"width", 1300}, {"height", 700}}));
    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait_exit());
  }
  std::ifstream in(home.config("app.quilo.fixture") / ".window-state.json");
  // With exceptions turned off, a missing or damaged file gives a discarded value instead of a
  // throw, and the is_object check then reports it as a plain test failure.
  const Json saved = Json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object()) << "no window state was written";
  EXPECT_FALSE(saved.contains("call"));
  EXPECT_EQ(saved["main"]["width"], 1300);
  EXPECT_EQ(saved["main"]["height"], 700);

  FixtureApp again(home, {"--page=state.html"});
  // The log still holds the size entry of the first run, 1200 by 660. Asking for the second entry
  // makes the test wait for the restarted app instead of reading the old value.
  auto restored = home.wait_for("size", std::chrono::seconds(60), 2);
  ASSERT_TRUE(restored) << Json(home.entries()).dump();
  EXPECT_EQ(*restored, (Json{{"width", 1300}, {"height", 700}}));
  again.signal(SIGTERM);
  EXPECT_TRUE(again.wait_exit());
}

TEST(Windows, ACallWaitingWhenItsWindowIsDestroyedIsSettledAndLateAnswersAreHarmless) {
  FixtureHome home;
  FixtureApp app(home, {"--page=hang_host.html"});
  auto after = home.wait_for("after-destroy");
  ASSERT_TRUE(after) << Json(home.entries()).dump();
  EXPECT_EQ((*after)["windows"], Json::array({"main"}));
  EXPECT_EQ((*after)["released"], 1);
  // No signal is sent, so the page's scenario has to bring the app to its end. The successful
  // status then shows that the late answer did not bring the process down.
  auto status = app.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success()) << status->describe();
}

TEST(Windows, ACallWaitingWhenItsPageNavigatesAwayIsAnsweredLateWithoutHarm) {
  FixtureHome home;
  FixtureApp app(home, {"--page=navigate_hang.html"});
  auto released = home.wait_for("released-after-navigation");
  ASSERT_TRUE(released) << Json(home.entries()).dump();
  EXPECT_EQ((*released)["released"], 1);
  // The probe is made by the page that replaced the waiting one, so its value shows that the call
  // left over from the old page does not block or confuse the new page's calls.
  EXPECT_EQ((*released)["probe"]["value"], "probed") << "the new page's own calls go on working";
  auto status = app.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success()) << status->describe();
}

TEST(Windows, APageListeningForCloseRequestsDecidesWhetherItsWindowCloses) {
  FixtureHome home;
  FixtureApp app(home, {"--page=close_request.html"});
  auto kept = home.wait_for("kept");
  ASSERT_TRUE(kept) << Json(home.entries()).dump();
  EXPECT_EQ(*kept, Json::array({"main", "call"})) << "a listening page keeps its window";
  auto closed = home.wait_for("closed-by-page");
  ASSERT_TRUE(closed) << Json(home.entries()).dump();
  EXPECT_EQ(*closed, Json::array({"main"})) << "the page destroys its window itself";
  auto asked = home.wait_for("asked");
  ASSERT_TRUE(asked);
  // The whole list is compared: exactly two requests, numbered in order and each with a null
  // payload. A request delivered twice for one close would show up as an extra element.
  EXPECT_EQ(
      *asked,
      (Json::array({Json{{"asked", 1}, {"payload", nullptr}}, Json{{"asked", 2}, {"payload", nullptr}}})));
  auto plain = home.wait_for("closed-without-listener");
  ASSERT_TRUE(plain) << Json(home.entries()).dump();
  EXPECT_EQ(*plain, Json::array({"main"})) << "without a listener the window closes as before";
  app.signal(SIGTERM);
  auto status = app.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success()) << status->describe();
}

TEST(Windows, AppWindowsCaptureMediaOnTheMockDevicesOfAnAutomationRun) {
  FixtureHome home;
  FixtureApp app(home, {"--page=media.html", "--automation"});
  auto captured = home.wait_for("captured");
  ASSERT_TRUE(captured) << Json(home.entries()).dump();
  EXPECT_EQ(*captured, (Json{{"audio", 1}, {"video", 1}, {"recorder", true}}));
  app.signal(SIGTERM);
  EXPECT_TRUE(app.wait_exit());
}

}  // namespace
}  // namespace quilo::testing

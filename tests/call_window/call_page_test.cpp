// The call page in the real Chromium (under Xvfb), set up as the app sets it
// up: served through interception, commands through the checked binding with
// this build's bridge script, deliveries back, the window's size, and the end
// of the browser reported. The served pages are small ones of the test's.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "call_window/call_page.hpp"
#include "shell/assets.hpp"
#include "support/eventually.hpp"
#include "support/process_probe.hpp"
#include "support/temp_dir.hpp"

namespace quilo::call_window {
namespace {

namespace fs = std::filesystem;
using quilo::testing::eventually;

// The page calls a command from its top frame and from a srcdoc frame (which
// must be refused), registers a callback for deliveries, and tries an unknown
// path and another origin.
constexpr const char* test_page = R"(<!doctype html><title>t</title><script>
window.results = [];
window.got = [];
window.callback = __QUILO_IPC__.register((value) => got.push(value));
__QUILO_CALL__.send({ cmd: 'echo', headers: { 'Content-Type': 'application/json' }, body: '{"a":1}' })
  .then((answer) => results.push(answer));
fetch('/no/such/path').then((r) => (window.unknownStatus = r.status));
fetch('https://example.test/x').then(() => (window.foreign = 'loaded'), () => (window.foreign = 'blocked'));
</script><iframe srcdoc="<script>__quiloBinding(JSON.stringify({ id: 7, cmd: 'from_frame', headers: {} }))</script>"></iframe>)";

std::optional<shell::assets::Served> serve(std::string_view path) {
  if (path != "/t") return std::nullopt;
  shell::assets::Served served;
  served.path = "/t";
  served.mime_type = "text/html";
  served.body.assign(test_page, test_page + std::char_traits<char>::length(test_page));
  return served;
}

class CallPageReal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium";
  }
  // The test page, its commands recorded and answered, refusals logged and
  // the end of the browser noted.
  CallPageOptions page_options() {
    CallPageOptions options;
    options.plan = {"/usr/bin/chromium", dir_.path() / "data", "Quilo", ::geteuid() == 0, {}};
    options.serve = serve;
    options.bridge_script = std::string(shell::assets::call_bridge_script());
    options.path = "/t";
    options.dispatch = [this](BindingCall call, std::int64_t context, std::shared_ptr<CallPage> page) {
      {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
      }
      page->answer(context, json_answer(call.id, R"({"b":2})"));
    };
    options.log = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_.push_back(line);
    };
    options.on_closed = [this] {
      std::lock_guard lock(mutex_);
      closed_ = true;
    };
    return options;
  }
  quilo::testing::TempDir dir_;
  std::mutex mutex_;
  std::vector<BindingCall> calls_;
  std::vector<std::string> log_;
  bool closed_ = false;
};

Json evaluate(CallPage& page, const std::string& expression) {
  return page.evaluate(expression).value_or(Json());
}

TEST_F(CallPageReal, CommandsDeliveriesRequestsAndTheEndOfTheBrowser) {
  CallPageOptions options = page_options();
  ASSERT_FALSE(options.bridge_script.empty());
  auto opened = CallPage::open(std::move(options));
  ASSERT_TRUE(opened) << opened.error();
  auto page = *opened;

  ASSERT_TRUE(eventually([&] { return evaluate(*page, "results.length") == 1; }))
      << "the page's command was not answered";
  EXPECT_EQ(evaluate(*page, "results[0].status"), 200);
  EXPECT_EQ(evaluate(*page, "results[0].body"), R"({"b":2})");
  {
    std::lock_guard lock(mutex_);
    ASSERT_EQ(calls_.size(), 1u) << "only the top frame's call reaches the dispatcher";
    EXPECT_EQ(calls_[0].name, "echo");
    EXPECT_EQ(std::get<Json>(calls_[0].payload), (Json{{"a", 1}}));
  }
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex_);
    return !log_.empty();
  })) << "the frame's call was not refused";
  {
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(log_[0].starts_with("binding call refused: context ")) << log_[0];
  }

  ASSERT_TRUE(eventually([&] { return evaluate(*page, "window.unknownStatus") == 404; }))
      << "the unknown path was not answered 404";
  ASSERT_TRUE(eventually([&] { return evaluate(*page, "window.foreign") == "blocked"; }))
      << "the other origin was not blocked";

  const auto callback = evaluate(*page, "callback").get<std::uint32_t>();
  for (int n = 0; n < 500; ++n) page->deliver(callback, std::to_string(n));
  ASSERT_TRUE(eventually([&] { return evaluate(*page, "got.length") == 500; }))
      << "the deliveries did not all arrive";
  EXPECT_EQ(evaluate(*page, "got.every((v, i) => v === i)"), true) << "deliveries out of order";

  auto window = page->session().send("Browser.getWindowForTarget", Json::object(), true);
  ASSERT_TRUE(window) << window.error();
  EXPECT_EQ((*window)["bounds"]["width"], 980);
  EXPECT_EQ((*window)["bounds"]["height"], 660);

  // The browser dying on its own (a crash) is the window closing.
  ASSERT_EQ(::kill(page->browser_pid(), SIGKILL), 0);
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(mutex_);
    return closed_;
  })) << "the browser's end was not reported";
  const pid_t group = page->browser_pid();
  page.reset();
  opened->reset();
  // The group was killed outright; on a busy machine a large process can take
  // a few seconds to finish exiting.
  EXPECT_TRUE(eventually([&] { return !quilo::testing::group_alive(group); }, std::chrono::seconds(20)))
      << "a process of the browser's group outlived the window: "
      << quilo::testing::describe(quilo::testing::group_members(group));
}

// What the window commands on the browser's call window rest on: the size
// and place (opened centred on the work area, resized in place, centred at
// its size), full screen and back, and what the page sees of its window.
TEST_F(CallPageReal, WindowSizePlaceAndStateThroughTheBrowser) {
  auto opened = CallPage::open(page_options());
  ASSERT_TRUE(opened) << opened.error();
  CallPage& page = **opened;
  const Json area =
      evaluate(page, "[screen.availLeft, screen.availTop, screen.availWidth, screen.availHeight]");
  ASSERT_TRUE(area.is_array() && area.size() == 4) << area.dump();
  const auto centred = [&](int width, int height) {
    return std::pair(area[0].get<int>() + (area[2].get<int>() - width) / 2,
                     area[1].get<int>() + (area[3].get<int>() - height) / 2);
  };
  CallPage::WindowPlace place;
  // The place as the browser reports it, once it matches `wanted`.
  const auto settles = [&](auto wanted) {
    return eventually([&] {
      auto read = page.window_place();
      if (read) place = *read;
      return read && wanted(place);
    });
  };

  EXPECT_TRUE(settles([](const auto& p) { return p.width == 980 && p.height == 660 && p.state == "normal"; }))
      << place.width << "x" << place.height << " " << place.state;
  EXPECT_EQ(std::pair(place.left, place.top), centred(980, 660)) << "the window did not open centred";

  const std::pair at(place.left, place.top);
  ASSERT_TRUE(page.set_bounds(640, 480, false));
  EXPECT_TRUE(settles([](const auto& p) { return p.width == 640 && p.height == 480; }))
      << place.width << "x" << place.height;
  EXPECT_EQ(std::pair(place.left, place.top), at) << "a new size moved the window";
  ASSERT_TRUE(page.centre());
  EXPECT_TRUE(settles([&](const auto& p) { return std::pair(p.left, p.top) == centred(640, 480); }))
      << place.left << "," << place.top;
  EXPECT_EQ(place.width, 640) << "centring changed the size";
  EXPECT_EQ(place.height, 480) << "centring changed the size";

  auto view = page.page_view();
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->title, "t");
  EXPECT_GT(view->width, 0);
  EXPECT_LE(view->width, 640);
  EXPECT_GT(view->height, 0);
  EXPECT_LT(view->height, 480) << "the page's area includes the browser's frame";
  EXPECT_GT(view->scale, 0);

  ASSERT_TRUE(page.set_fullscreen(true));
  EXPECT_TRUE(settles([](const auto& p) { return p.state == "fullscreen"; })) << place.state;
  ASSERT_TRUE(page.set_fullscreen(false));
  EXPECT_TRUE(settles([](const auto& p) { return p.state == "normal" && p.width == 640; }))
      << place.state << " " << place.width;
}

}  // namespace
}  // namespace quilo::call_window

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
  quilo::testing::TempDir dir_;
  std::mutex mutex_;
  std::vector<BindingCall> calls_;
  std::vector<std::string> log_;
  bool closed_ = false;
};

Json evaluate(CallPage& page, const std::string& expression) {
  auto answer = page.session().send("Runtime.evaluate",
                                    Json{{"expression", expression}, {"returnByValue", true}}, true);
  if (!answer) return Json();
  return answer->value("result", Json::object()).value("value", Json());
}

TEST_F(CallPageReal, CommandsDeliveriesRequestsAndTheEndOfTheBrowser) {
  CallPageOptions options;
  options.plan = {"/usr/bin/chromium", dir_.path() / "data", "Quilo", ::geteuid() == 0, {}};
  options.serve = serve;
  options.bridge_script = std::string(shell::assets::call_bridge_script());
  ASSERT_FALSE(options.bridge_script.empty());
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

}  // namespace
}  // namespace quilo::call_window

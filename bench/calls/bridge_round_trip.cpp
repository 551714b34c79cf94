// The browser-hosted call window's IPC round trip: the page sends 300
// app_profile commands one after another through this build's call bridge;
// each is read and checked as the app does and answered at once (null, the
// answer without a profile). The page times each call; the median and the
// 90th percentile are printed, with the resident memory of the browser's
// process group once the page has settled.
//
// Then what Answer costs in the browser: from the moment the app starts the
// browser to the local video shown, on a page that takes the camera and
// microphone as the call page does (the browser's fake devices) and shows
// its own video; the call page's own joining needs the servers and is not in
// it. And that browser's resident memory beside a webview window's on the
// app's start page (the start-up benchmark's bare window, given as the first
// argument).
//
//   quilo_bench_calls <quilo_bench_bare_window>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "call_window/call_page.hpp"
#include "process/child.hpp"
#include "shell/assets.hpp"
#include "support/eventually.hpp"
#include "support/process_probe.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quilo;
using namespace quilo::call_window;

constexpr int calls = 300;

constexpr const char* page_html = R"(<!doctype html><title>bench</title><script>
(async () => {
  const times = [];
  for (let n = 0; n < 300; n++) {
    const started = performance.now();
    const answer = await __QUILO_CALL__.send({ cmd: 'app_profile', headers: { 'Content-Type': 'application/json' }, body: '{}' });
    JSON.parse(answer.body);
    times.push(performance.now() - started);
  }
  window.times = times;
})();
</script>)";

constexpr const char* answer_html = R"(<!doctype html><title>answer</title><body><script>
navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then((stream) => {
  const video = document.createElement('video');
  video.muted = true;
  video.autoplay = true;
  video.srcObject = stream;
  document.body.append(video);
  video.requestVideoFrameCallback(() => (window.shown = true));
});
</script>)";

std::optional<shell::assets::Served> serve(std::string_view path) {
  const char* html = path == "/bench" ? page_html : path == "/answer" ? answer_html : nullptr;
  if (html == nullptr) return std::nullopt;
  shell::assets::Served served;
  served.path = std::string(path);
  served.mime_type = "text/html";
  served.body.assign(html, html + std::char_traits<char>::length(html));
  return served;
}

long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

long group_rss_kib(pid_t group) {
  long rss = 0;
  for (pid_t pid : quilo::testing::group_members(group)) rss += rss_kib(pid);
  return rss;
}

Json evaluate(CallPage& page, const std::string& expression) {
  auto answer = page.session().send("Runtime.evaluate",
                                    Json{{"expression", expression}, {"returnByValue", true}}, true);
  return answer ? answer->value("result", Json::object()).value("value", Json()) : Json();
}

// Answer pressed -> local video shown, and the browser's memory then.
bool answer_to_video(const std::filesystem::path& data) {
  CallPageOptions options;
  options.plan = {"/usr/bin/chromium",
                  data,
                  "Quilo",
                  ::geteuid() == 0,
                  {"--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"}};
  options.serve = serve;
  options.bridge_script = std::string(shell::assets::call_bridge_script());
  options.path = "/answer";
  const auto pressed = std::chrono::steady_clock::now();
  auto opened = CallPage::open(std::move(options));
  if (!opened) {
    std::cerr << "cannot open the call page: " << opened.error() << '\n';
    return false;
  }
  auto page = *opened;
  const bool shown = quilo::testing::eventually(
      [&] { return evaluate(*page, "window.shown === true") == Json(true); }, std::chrono::seconds(60));
  const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed);
  if (!shown) {
    std::cerr << "the call page showed no local video within 60 s\n";
    page->destroy();
    return false;
  }
  std::printf(
      "Answer pressed -> local video shown (browser started, page set up, camera's first frame): %.0f ms "
      "(budget 2500 ms)\n",
      took.count());
  std::printf("call window in the browser, resident memory with the camera on: %.1f MiB\n",
              group_rss_kib(page->browser_pid()) / 1024.0);
  page->destroy();
  return true;
}

// A webview window on the app's start page: the bare window's group, once it
// has served the page and its web process has settled as long as the
// browser's page did.
bool webview_memory(const std::filesystem::path& bare_window, const std::filesystem::path& home) {
  const auto marks = home / "marks";
  process::Command command;
  command.program = bare_window;
  command.own_group = true;
  command.env.set("QUILO_STARTUP_MARKS", marks.string());
  auto child = process::spawn(std::move(command));
  if (!child) {
    std::cerr << "cannot start the webview window: " << child.error() << '\n';
    return false;
  }
  auto marked = [&](const std::string& mark) {
    std::ifstream file(marks);
    std::string line;
    while (std::getline(file, line))
      if (line.find(mark) != std::string::npos) return true;
    return false;
  };
  const bool served =
      quilo::testing::eventually([&] { return marked("first request"); }, std::chrono::seconds(60));
  // Its memory settles once the page has run: the sum stops growing.
  long last = -1;
  long now = group_rss_kib(child->pid());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (served && now != last && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    last = now;
    now = group_rss_kib(child->pid());
  }
  if (served)
    std::printf("webview window on the start page (bare WebKitGTK window and its web processes): %.1f MiB\n",
                now / 1024.0);
  child->kill_group();
  (void)child->wait();
  return served;
}

}  // namespace

int main(int argc, char** argv) {
  quilo::testing::TempDir dir;
  CallPageOptions options;
  options.plan = {"/usr/bin/chromium", dir.path() / "data", "Quilo", ::geteuid() == 0, {}};
  options.serve = serve;
  options.bridge_script = std::string(shell::assets::call_bridge_script());
  options.path = "/bench";
  options.dispatch = [](BindingCall call, std::int64_t context, std::shared_ptr<CallPage> page) {
    page->answer(context, json_answer(call.id, "null"));
  };
  auto opened = CallPage::open(std::move(options));
  if (!opened) {
    std::cerr << "cannot open the call page: " << opened.error() << '\n';
    return 1;
  }
  auto page = *opened;
  auto length = [&] {
    auto answer = page->session().send(
        "Runtime.evaluate", Json{{"expression", "(window.times || []).length"}, {"returnByValue", true}},
        true);
    return answer ? answer->value("result", Json::object()).value("value", 0) : 0;
  };
  if (!quilo::testing::eventually([&] { return length() == calls; }, std::chrono::seconds(60))) {
    std::cerr << "the page did not finish its " << calls << " calls\n";
    return 1;
  }
  auto times = page->session().send(
      "Runtime.evaluate",
      Json{{"expression", "window.times.slice().sort((a, b) => a - b)"}, {"returnByValue", true}}, true);
  const Json sorted = times ? times->value("result", Json::object()).value("value", Json::array()) : Json();
  if (!sorted.is_array() || sorted.size() != calls) return 1;
  const double median = (sorted[calls / 2 - 1].get<double>() + sorted[calls / 2].get<double>()) / 2;
  const double p90 = sorted[calls * 9 / 10].get<double>();

  long rss = 0;
  for (pid_t pid : quilo::testing::group_members(page->browser_pid())) rss += rss_kib(pid);

  std::printf(
      "call window bridge round trip (app_profile, %d calls): median %.2f ms, p90 %.2f ms (budget 3 ms)\n",
      calls, median, p90);
  std::printf("call window browser resident memory (sum of VmRSS over its process group): %.1f MiB\n",
              rss / 1024.0);
  page->destroy();

  if (!answer_to_video(dir.path() / "answer")) return 1;
  if (argc > 1 && !webview_memory(argv[1], dir.path())) return 1;
  return 0;
}

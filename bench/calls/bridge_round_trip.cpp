// The browser-hosted call window's IPC round trip: the page sends 300
// app_profile commands one after another through this build's call bridge;
// each is read and checked as the app does and answered at once (null, the
// answer without a profile). The page times each call; the median and the
// 90th percentile are printed, with the resident memory of the browser's
// process group once the page has settled.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "call_window/call_page.hpp"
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

std::optional<shell::assets::Served> serve(std::string_view path) {
  if (path != "/bench") return std::nullopt;
  shell::assets::Served served;
  served.path = "/bench";
  served.mime_type = "text/html";
  served.body.assign(page_html, page_html + std::char_traits<char>::length(page_html));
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

}  // namespace

int main() {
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
  return 0;
}

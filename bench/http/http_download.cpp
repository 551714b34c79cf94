// Benchmark (not a test): download throughput of a 52,428,800-byte body from a
// loopback server through the HTTP plug-in's commands (fetch, fetch_send,
// fetch_read_body), against the curl command line fetching the same URL.
// Prints the median of several rounds for each and the ratio plug-in / curl.
// The plug-in keeps the body in memory for the page (one fresh 50 MiB buffer
// per request); curl writes it to /dev/null, so where touching fresh memory is
// slow the ratio shows that cost too.
//
//   quilo_bench_http [rounds]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "common/bytes.hpp"
#include "plugins/loopback_server.hpp"
#include "process/bounded.hpp"
#include "shell/command_call.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/http_plugin.hpp"
#include "support/test_shell.hpp"

namespace {

using namespace quilo;
using Clock = std::chrono::steady_clock;
constexpr std::size_t body_size = 52'428'800;

// Keeps what a page would get, without copying the body again: the JSON text,
// or the size of the raw answer (the body is dropped when it arrives).
class LightReply : public shell::CommandReply {
 public:
  void json(std::string text) override { settle(std::move(text), 0, false); }
  void bytes(Bytes body) override { settle({}, body.size(), false); }
  void error(std::string text) override { settle(std::move(text), 0, true); }
  struct Answer {
    bool failed;
    std::string text;
    std::size_t size;
  };
  std::optional<Answer> wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, limit, [&] { return settled_; })) return std::nullopt;
    return Answer{failed_, text_, size_};
  }

 private:
  void settle(std::string text, std::size_t size, bool failed) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    size_ = size;
    failed_ = failed;
    settled_ = true;
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  bool settled_ = false;
  bool failed_ = false;
  std::string text_;
  std::size_t size_ = 0;
};

LightReply::Answer run(shell::ShellHandle& shell, const std::string& name, shell::CommandCall call,
                       const std::string& scope) {
  auto reply = std::make_shared<LightReply>();
  call.name = name;
  call.window_label = "main";
  call.reply = reply;
  shell::PluginContext context{shell, {scope}, {}};
  shell::plugin_command(name)(call, context);
  auto answer = reply->wait(std::chrono::minutes(2));
  if (!answer || answer->failed) {
    std::fprintf(stderr, "%s failed: %s\n", name.c_str(), answer ? answer->text.c_str() : "no answer");
    std::exit(1);
  }
  return *answer;
}

double plugin_seconds(shell::ShellHandle& shell, const std::string& url, const std::string& scope) {
  auto start = Clock::now();
  shell::CommandCall fetch;
  fetch.payload = Bytes{};
  fetch.headers.add("x-method", "GET");
  fetch.headers.add("x-url", url);
  auto rid = Json::parse(run(shell, "plugin:http|fetch", std::move(fetch), scope).text)["rid"];
  shell::CommandCall send;
  send.payload = Json{{"rid", rid}};
  run(shell, "plugin:http|fetch_send", std::move(send), scope);
  shell::CommandCall read;
  read.payload = Json{{"rid", rid}};
  auto body = run(shell, "plugin:http|fetch_read_body", std::move(read), scope);
  auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (body.size != body_size) {
    std::fprintf(stderr, "the plug-in got %zu bytes\n", body.size);
    std::exit(1);
  }
  return seconds;
}

double curl_seconds(const std::string& url) {
  auto start = Clock::now();
  auto finished = process::finish_within({"/usr/bin/curl", {"-s", "-f", "-o", "/dev/null", url}},
                                         std::chrono::minutes(2));
  auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!finished || !finished->succeeded) {
    std::fprintf(stderr, "curl failed\n");
    std::exit(1);
  }
  return seconds;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  auto body = std::make_shared<const std::string>(body_size, 'q');
  testing::LoopbackServer server([&](const testing::HttpRequest&) {
    testing::HttpResponse response;
    response.headers = {{"Content-Type", "application/octet-stream"}};
    response.shared_body = body;
    return response;
  });
  shell::register_http_plugin();
  testing::TestShell shell;
  auto url = server.url("/body");
  auto scope = "http://127.0.0.1:" + std::to_string(server.port()) + "/*";

  plugin_seconds(shell, url, scope);  // warm-up: first connection, allocator
  curl_seconds(url);
  std::vector<double> plugin, curl;
  for (int round = 0; round < rounds; ++round) {
    plugin.push_back(plugin_seconds(shell, url, scope));
    curl.push_back(curl_seconds(url));
  }
  auto mb = static_cast<double>(body_size) / 1'048'576.0;
  auto plugin_median = median(plugin);
  auto curl_median = median(curl);
  std::printf("HTTP download of %zu bytes from loopback, median of %d rounds\n", body_size, rounds);
  std::printf("  plug-in (fetch + fetch_send + fetch_read_body): %8.1f ms  %8.1f MiB/s\n",
              plugin_median * 1000, mb / plugin_median);
  std::printf("  curl command line:                               %8.1f ms  %8.1f MiB/s\n",
              curl_median * 1000, mb / curl_median);
  std::printf("  throughput ratio plug-in / curl: %.2f\n", curl_median / plugin_median);
  return 0;
}

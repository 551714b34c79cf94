// WebKitWebDriver drives the real application's main window when it is
// started with --automation: the hook the end-to-end tests stand on.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/result.hpp"
#include "process/child.hpp"
#include "shell_gtk/fixture_process.hpp"

namespace quilo::testing {
namespace {

// Outcome of one WebDriver request. A transfer that fails leaves status 0 and a null body, so a
// status check alone tells it from an HTTP answer.
struct Reply {
  long status = 0;
  Json body;
};

// libcurl may hand over one response in several pieces, so each is appended. Returning any other
// number than the bytes received would make it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Reply http(const std::string& method, const std::string& url,
           const std::optional<Json>& body = std::nullopt) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string received;
  // Lives until the function returns, because CURLOPT_POSTFIELDS keeps only the pointer and reads
  // the text during curl_easy_perform.
  const std::string sent = body ? body->dump() : std::string();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  // Bounds the whole transfer. POST /session answers only once the application has been launched,
  // so it needs far more time than a status poll.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 120L);
  if (body) curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, sent.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &received);
  Reply reply;
  if (curl_easy_perform(curl.get()) == CURLE_OK) {
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    // With exceptions off, a reply that is not JSON becomes a discarded value instead of throwing
    // out of the helper.
    reply.body = Json::parse(received, nullptr, false);
  }
  // The handle does not own the header list, so it is freed here, after its last use and on both
  // outcomes.
  curl_slist_free_all(headers);
  return reply;
}

// A port nobody listens on at this moment. Another program may take it before
// the driver binds it; start_driver then tries again with another.
int unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the kernel pick a free one. getsockname then writes the
  // chosen port back into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct Driver {
  process::Child child;
  std::string base;  // "http://127.0.0.1:<port>"
};

// WebKitWebDriver cannot bind port 0 and say which port it got, so a driver
// that ends before it answers (its port was taken meanwhile) is started again
// on another port.
Result<Driver> start_driver(const FixtureHome& home) {
  std::string last_failure = "WebKitWebDriver did not start";
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string port = std::to_string(unused_port());
    process::Command command;
    command.program = "/usr/bin/WebKitWebDriver";
    command.args = {"--port=" + port};
    // The driver launches the application itself, so the test's folders and report file are set on
    // the driver for the application to inherit. They match what FixtureApp sets.
    command.env.set("HOME", (home.root() / "home").string());
    command.env.set("XDG_DATA_HOME", (home.root() / "data").string());
    command.env.set("XDG_CONFIG_HOME", (home.root() / "config").string());
    command.env.set("XDG_CACHE_HOME", (home.root() / "cache").string());
    command.env.set("QUILO_TEST_REPORT", home.report_file().string());
    command.env.set("ASAN_OPTIONS", "detect_leaks=0");
    auto child = process::spawn(std::move(command));
    // A program that cannot be spawned would fail on every port, so this is returned at once
    // without another attempt.
    if (!child) return fail(child.error());
    Driver driver{std::move(*child), "http://127.0.0.1:" + port};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      // Until the driver listens, the connection is refused and http gives status 0, which keeps
      // the loop polling.
      if (http("GET", driver.base + "/status").status == 200) return driver;
      auto ended = driver.child.try_wait();
      // Stops on an error from try_wait as well as on an exit status. An empty optional means the
      // driver is still running.
      if (!ended || *ended) {
        last_failure = "WebKitWebDriver ended on port " + port;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Reached after an early end and after the 30 seconds alike, so no driver is left behind when
    // the next attempt starts.
    driver.child.kill();
    (void)driver.child.wait();
  }
  return fail(last_failure);
}

TEST(Automation, WebDriverDrivesTheMainWindow) {
  FixtureHome home;
  auto driver = start_driver(home);
  ASSERT_TRUE(driver) << driver.error();
  const std::string& base = driver->base;

  const Json options = {{"binary", fixture_app_path.string()},
                        {"args", {"--automation", "--page=idle.html"}}};
  auto session = http("POST", base + "/session",
                      Json{{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", options}}}}}});
  ASSERT_EQ(session.status, 200) << session.body.dump();
  const std::string id = session.body["value"]["sessionId"];
  const std::string at = base + "/session/" + id;

  EXPECT_EQ(http("GET", at + "/url").body["value"], "quilo://localhost/idle.html");
  EXPECT_EQ(http("GET", at + "/title").body["value"], "idle");
  // WebDriver passes its completion callback as the last argument. Both outcomes of invoke call
  // it, so a refused command shows up as an error text in the comparison below and not as a script
  // timeout.
  const std::string script =
      "const done = arguments[arguments.length - 1];"
      "invoke('app_profile', {}).then((v) => done({ value: v, bridge: typeof window.__QUILO_IPC__ }),"
      " (e) => done({ error: String(e) }));";
  auto result = http("POST", at + "/execute/async", Json{{"script", script}, {"args", Json::array()}});
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(result.body["value"], (Json{{"value", nullptr}, {"bridge", "object"}})) << result.body.dump();

  // Ends the session through the driver while it still runs; only then is the driver itself
  // killed.
  EXPECT_EQ(http("DELETE", at).status, 200);
  driver->child.kill();
  (void)driver->child.wait();
}

}  // namespace
}  // namespace quilo::testing

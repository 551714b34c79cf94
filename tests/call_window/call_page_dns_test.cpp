// The call page's made-up host never reaches DNS: while the real Chromium
// (under Xvfb) loads the app's call page and everything the page loads from
// the call origin, no query for that host leaves the browser. The case runs
// where every lookup reaches the test's own DNS listener (with-private-
// resolver); a name the test makes the browser resolve afterwards shows the
// listener hears the browser's queries, whichever resolver the browser uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "call_window/call_page.hpp"
#include "dns_listener.hpp"
#include "shell/assets.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace quilo::call_window {
namespace {

namespace fs = std::filesystem;
using quilo::testing::eventually;

constexpr const char* call_host = "call.quilo.invalid";
constexpr const char* control_host = "control.quilo.test";

// Whether this process's lookups go to 127.0.0.1 only, in namespaces of its own.
bool private_resolver() {
  const char* marked = std::getenv("QUILO_PRIVATE_RESOLVER");
  if (marked == nullptr || std::string_view(marked) != "1") return false;
  std::ifstream in("/etc/resolv.conf");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str().starts_with("nameserver 127.0.0.1\n");
}

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out.empty() ? "none" : out;
}

Json evaluate(CallPage& page, const std::string& expression) {
  return page.evaluate(expression).value_or(Json());
}

TEST(CallPageResolver, TheCallHostIsNeverLookedUpWhileThePageLoads) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium";
  if (!private_resolver()) {
    constexpr const char* why =
        "not run in namespaces of its own with a private resolv.conf "
        "(with-private-resolver could not make them): the resolver cannot be watched here";
    const char* ci = std::getenv("QUILO_CI");
    if (ci != nullptr && *ci != '\0' && std::string_view(ci) != "0" && std::string_view(ci) != "OFF")
      FAIL() << why << ", and CI runs every case";
    GTEST_SKIP() << why;
  }
  quilo::testing::DnsListener listener;
  ASSERT_EQ(listener.error(), "");

  quilo::testing::TempDir dir;
  // The paths the page asked for. Shared with the page's reader thread, which
  // can still be answering a request after the test has let go of the page.
  struct Served {
    std::mutex mutex;
    std::vector<std::string> paths;
  };
  auto served = std::make_shared<Served>();
  CallPageOptions options;
  options.plan = {"/usr/bin/chromium", dir.path() / "data", "Quilo", ::geteuid() == 0, {}};
  options.serve = [served](std::string_view path) {
    std::lock_guard lock(served->mutex);
    served->paths.emplace_back(path);
    return shell::assets::serve(path);
  };
  options.bridge_script = std::string(shell::assets::call_bridge_script());
  options.path = "/call?id=resolver-check&mode=audio";
  // No app behind the page here: its commands are refused, which leaves the page showing.
  options.dispatch = [](BindingCall call, std::int64_t context, std::shared_ptr<CallPage> page) {
    page->answer(context, error_answer(call.id, "no app in this test"));
  };
  auto opened = CallPage::open(std::move(options));
  ASSERT_TRUE(opened) << opened.error();
  auto page = *opened;

  const std::string from_call_origin =
      "performance.getEntriesByType('resource').filter((entry) => "
      "entry.name.startsWith('https://call.quilo.invalid/')).length";
  ASSERT_TRUE(eventually(
      [&] {
        const Json files = evaluate(*page, from_call_origin);
        return evaluate(*page, "document.readyState") == "complete" && files.is_number_integer() &&
               files.get<int>() > 0;
      },
      std::chrono::seconds(30)))
      << "the call page and its files did not load";
  {
    std::lock_guard lock(served->mutex);
    EXPECT_GE(served->paths.size(), 2u) << "the page's files were not served from the call origin";
  }

  // The control: a page of its own (outside the call page's interception)
  // at a name only DNS can answer.
  auto control = page->session().send("Target.createTarget",
                                      Json{{"url", std::string("https://") + control_host + "/"}}, false);
  ASSERT_TRUE(control) << control.error();
  EXPECT_TRUE(eventually([&] { return listener.heard(control_host); }, std::chrono::seconds(30)))
      << "the browser's lookup of the control name was not heard; heard: " << listed(listener.names());

  EXPECT_FALSE(listener.heard(call_host))
      << "the call host was looked up; heard: " << listed(listener.names());
}

}  // namespace
}  // namespace quilo::call_window

// The call window's browser: its command line, and the real Chromium started
// the way the call window starts it (under Xvfb): the protocol over the pipe
// pair, no listening socket, folders inside the app data folder only, and
// the whole group gone once killed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "browser/call_browser.hpp"
#include "browser/session.hpp"
#include "support/process_probe.hpp"
#include "support/temp_dir.hpp"

namespace quilo::browser {
namespace {

namespace fs = std::filesystem;
using quilo::testing::eventually;
using quilo::testing::group_alive;
using quilo::testing::group_members;

TEST(CallBrowserArgs, PipeProfileClassAndStartPageSandboxOnlyWhenNotRoot) {
  for (bool root : {false, true}) {
    CallBrowserPlan plan{"/usr/bin/chromium", "/data/app", "Quilo", root, {"--extra"}};
    const auto args = call_browser_args(plan);
    // The whole list is compared, so order counts too: the sandbox switch, when present, comes
    // before the plan's extra arguments, and the start page is last.
    std::vector<std::string> expected{
        "--user-data-dir=/data/app/call-browser/profile",
        "--remote-debugging-pipe",
        "--no-first-run",
        "--no-default-browser-check",
        "--class=Quilo",
        "--host-resolver-rules=MAP call.quilo.invalid ~NOTFOUND",
        "--window-size=980,660",
        "--password-store=basic",
    };
    // Chromium refuses to start as root while its sandbox is on.
    if (root) expected.push_back("--no-sandbox");
    expected.push_back("--extra");
    expected.push_back("--app=data:text/html,<title>Quilo</title>");
    EXPECT_EQ(args, expected) << "root " << root;
    for (const auto& arg : args) EXPECT_EQ(arg.find("--remote-debugging-port"), std::string::npos);
  }
}

// Socket inodes of TCP sockets in the listening state (IPv4 and IPv6).
std::set<std::string> listening_inodes() {
  std::set<std::string> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      // The kernel prints both queues as one word, and the timer and its expiry as another, so the
      // inode is the tenth word of the line.
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      // State 0A is LISTEN. The text is built the way a link in /proc/<pid>/fd reads, for instance
      // socket:[12345], so group_listens can compare the two directly.
      if (state == "0A") inodes.insert("socket:[" + inode + "]");
    }
  }
  return inodes;
}

// The kernel's tables list the sockets of other programs too, so a listening socket counts only
// when a process of the group holds a descriptor for it.
bool group_listens(pid_t pgid) {
  const auto listening = listening_inodes();
  for (pid_t pid : group_members(pgid)) {
    // A process may end between the listing and this step; with an error code the iterator is then
    // empty instead of throwing.
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      std::error_code link_error;
      auto target = fs::read_symlink(fd.path(), link_error);
      if (!link_error && listening.count(target.string())) return true;
    }
  }
  return false;
}

class CallBrowserReal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves old_home_ empty, so TearDown, which still runs, does not touch HOME.
    if (!fs::exists(chromium)) GTEST_SKIP() << "no Chromium at " << chromium;
    home_ = dir_.path() / "home";
    fs::create_directories(home_);
    // Copied into a string because setenv below may invalidate the pointer getenv returned.
    old_home_ = getenv("HOME") ? std::optional<std::string>(getenv("HOME")) : std::nullopt;
    setenv("HOME", home_.c_str(), 1);
    // Chromium prefers these two variables to ~/.config, so left set they could send its files
    // past the temporary home and the check there would prove nothing.
    unsetenv("CHROME_CONFIG_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    if (old_home_) setenv("HOME", old_home_->c_str(), 1);
  }

  const fs::path chromium = "/usr/bin/chromium";
  quilo::testing::TempDir dir_;
  fs::path home_;
  std::optional<std::string> old_home_;
};

TEST_F(CallBrowserReal, SpeaksOverThePipeOnlyKeepsItsFoldersInsideAndEndsAsAGroup) {
  const auto app_data = dir_.path() / "data";
  CallBrowserPlan plan{chromium, app_data, "Quilo", ::geteuid() == 0, {}};
  auto launched = launch_call_browser(plan);
  ASSERT_TRUE(launched) << launched.error();
  // The child's pid is also used as the id of its process group, and is kept for the checks made
  // after the child has been waited for.
  const pid_t pgid = launched->child.pid();

  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  auto pending = std::make_shared<PendingTable>();
  // The reader and the session share one pending table: the session files each call there and the
  // reader hands it the reply.
  launched->pipe->start_reader(pending, [&](const Json& event) {
    if (event.value("method", "") != "closed") return;
    std::lock_guard lock(mutex);
    closed = true;
    changed.notify_all();
  });
  Session session(launched->pipe, pending, std::nullopt);
  auto version = session.send("Browser.getVersion", Json::object(), false);
  ASSERT_TRUE(version) << version.error();
  EXPECT_TRUE(version->contains("product")) << version->dump();

  auto targets = session.send("Target.getTargets", Json::object(), false);
  ASSERT_TRUE(targets) << targets.error();
  bool start_page = false;
  for (const auto& info : (*targets)["targetInfos"]) {
    // Only the start of the address is compared, so it doesn't matter how the browser encodes the
    // title.
    if (info["type"] == "page" && info["url"].get<std::string>().starts_with("data:text/html"))
      start_page = true;
  }
  EXPECT_TRUE(start_page) << targets->dump();

  // Asked only after two answers have come, when the browser is surely up; earlier, the absence of
  // a port would mean little.
  EXPECT_FALSE(group_listens(pgid)) << "the browser listens on a TCP port";
  EXPECT_TRUE(fs::is_directory(call_profile(app_data)));
  EXPECT_TRUE(fs::is_directory(call_config(app_data)));
  EXPECT_EQ(fs::status(call_profile(app_data)).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(home_ / ".config" / "chromium")) << "the browser wrote under ~/.config";
  // Chromium writes this file when it opens a debugging port.
  EXPECT_FALSE(fs::exists(call_profile(app_data) / "DevToolsActivePort"));

  launched->child.kill_group();
  ASSERT_TRUE(launched->child.wait());
  std::unique_lock lock(mutex);
  // If closed was set before this point, the predicate is already true and the wait returns at
  // once, so an early notification is not lost.
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return closed; }))
      << "the pipe's end was not reported after the browser died";
  // wait() covers the group's leader only; the other processes may take a moment longer to go,
  // hence the polling.
  EXPECT_TRUE(eventually([&] { return !group_alive(pgid); }, std::chrono::seconds(5)))
      << "a process of the browser's group is still running";
}

}  // namespace
}  // namespace quilo::browser

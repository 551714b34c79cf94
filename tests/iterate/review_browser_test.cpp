// The review commands through the real dispatcher against Debian's Chromium
// (headless, through a test wrapper that adds --no-sandbox) on a local site.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "iterate/iterate.hpp"
#include "iterate/local_site.hpp"
#include "main/exit_stops.hpp"
#include "process/child.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo::iterate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CollectingSink;
using testing::invoke;
using testing::Settled;
using testing::TestChannels;
using testing::TestShell;

// Each script line raises one kind of event the first test waits for: a console error, an uncaught
// exception, a 404 and a refused connection. The throw sits in a timer so that it does not end the
// script before the fetch and the image. The data: icon keeps the browser from asking for
// /favicon.ico, whose 404 would be an extra failure with an unexpected address.
const std::string home_page = R"(<!doctype html>
<meta name="viewport" content="width=device-width">
<link rel="icon" href="data:,">
<title>Home</title><p id="hello">Hello review</p>
<script>
  console.error('review console error');
  setTimeout(() => { throw new Error('review boom'); }, 0);
  fetch('/missing?x=1').catch(() => {});
  const img = new Image(); img.src = 'http://127.0.0.1:1/broken.png';
</script>)";
// No script here, so this page adds no errors of its own. Tests tell it from the home page by its
// title.
const std::string second_page = R"(<!doctype html>
<meta name="viewport" content="width=device-width"><link rel="icon" href="data:,"><title>Second</title><p>Second page</p>)";

// A file that cannot be opened reads as empty text. processes_of relies on this when a process
// ends between the listing and the read.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Processes whose command line carries this profile, the browser's helpers included.
std::vector<std::string> processes_of(const fs::path& profile) {
  std::vector<std::string> found;
  const std::string wanted = "--user-data-dir=" + profile.string();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    // Process folders in /proc have purely numeric names; the rest is skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = read_text(entry.path() / "cmdline");
    // The kernel separates the arguments with NUL bytes. For "a\0b\0" the starts are 0, 2 and then
    // 4, which is the size and ends the loop.
    for (std::size_t start = 0; start < cmdline.size();) {
      auto end = cmdline.find('\0', start);
      if (end == std::string::npos) end = cmdline.size();
      // The whole argument must match, so a profile path that merely begins with the wanted one
      // does not count.
      if (cmdline.compare(start, end - start, wanted) == 0) found.push_back(name);
      start = end + 1;
    }
  }
  return found;
}

// Polls because processes take a moment to disappear after they are told to end. The deadline is
// tested before the first look, so a limit of zero gives false at once.
bool gone(const fs::path& profile, std::chrono::milliseconds limit = 15s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (processes_of(profile).empty()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Each character adds six bits, and a byte is taken from the top as soon as eight are there. For
// "TWFu", T is 19 and W is 22: the buffer is 19 * 64 + 22 = 1238 with 12 bits, and 1238 >> 4 gives
// 77, 'M'. Padding and line breaks are not in the alphabet and are skipped; leftover bits at the
// end are dropped.
std::vector<std::uint8_t> base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const auto at = alphabet.find(c);
    if (at == std::string::npos) continue;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Bits already taken stay in the buffer above the new byte, so the mask removes them.
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

// Width and height from a PNG's header, or nothing when it is not a PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const std::vector<std::uint8_t>& png) {
  static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes cover the signature, the first chunk's length and name, and the two sizes. The length
  // is tested first because both the comparison and be32 read without a bounds check.
  if (png.size() < 24 || !std::equal(std::begin(signature), std::end(signature), png.begin()))
    return std::nullopt;
  // PNG numbers have their high byte first: 0, 0, 1, 134 is 256 + 134 = 390. Each byte is widened
  // before the shift, as a plain int would overflow for a top byte of 128 or more.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
           (std::uint32_t{png[at + 2]} << 8) | std::uint32_t{png[at + 3]};
  };
  // The width stands at byte 16 and the height at byte 20 of the file.
  return std::pair{be32(16), be32(20)};
}

bool has_method(const std::vector<Json>& events, const std::string& method) {
  return std::any_of(events.begin(), events.end(),
                     [&](const Json& e) { return e.value("method", "") == method; });
}

// Gives each test its own shell folders, local site and HOME, and calls the commands by name as
// the front end does. TearDown runs before the members are destroyed, so the browser is ended
// while the site and the folders still exist.
class ReviewBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The browser is found as "Google Chrome" in ~/.local/bin: the wrapper.
    const auto bin = shell.folders().home / ".local" / "bin";
    fs::create_directories(bin);
    fs::create_symlink(fs::path(QUILO_SOURCE_DIR) / "tests/fixtures/review/chromium-headless",
                       bin / "google-chrome");
    // HOME belongs to the whole process, so the old value is kept for TearDown to put back.
    if (const char* home = std::getenv("HOME")) saved_home = home;
    ::setenv("HOME", shell.folders().home.c_str(), 1);
    overlay = read_text(fs::path(QUILO_SOURCE_DIR) / "tests/fixtures/review/overlay.js");
  }
  void TearDown() override {
    // Runs after a failed assertion too, so a test that returns early leaves no open review to the
    // next one.
    iterate::shutdown();
    if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
  }

  Settled call(const std::string& name, Json args = Json::object(),
               std::shared_ptr<TestChannels> channels = std::make_shared<TestChannels>()) {
    // Refusals come back as a Settled with the message in its text. Only a command name without a
    // row throws, so a misspelt name cannot pass for a refusal.
    auto answer = invoke(shell, name, std::move(args), {}, std::move(channels));
    if (!answer) throw std::runtime_error("no row " + name);
    return *answer;
  }
  // The events argument names channel 1, and the test reads what arrives there through
  // channels->sink(1).
  Settled start(const std::string& site, const std::string& url, std::shared_ptr<TestChannels> channels) {
    return call("iterate_start",
                Json{{"site", site}, {"url", url}, {"overlay", overlay}, {"events", "__CHANNEL__:1"}},
                channels);
  }
  // Page loads finish after the start or navigation has answered: ask until the
  // page gives the expected value or the limit passes.
  std::string eval_until(const std::string& expression, const std::string& expected) {
    // The last answer is returned even when time runs out, so the caller's EXPECT_EQ shows what
    // the page really gave. Answers are JSON text: a title must be expected with its quotes.
    std::string got;
    const auto until = std::chrono::steady_clock::now() + 10s;
    do {
      got = call("iterate_eval", Json{{"expression", expression}}).text;
      if (got == expected) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return got;
  }
  // Must match the folder the start command uses, since the process searches and the permission
  // check depend on this exact path.
  fs::path profile(const std::string& site) const {
    return shell.folders().app_data / "browser-profile-iterate" / site;
  }

  TestShell shell;
  testing::LocalSite site{{{"/", home_page}, {"/second", second_page}}};
  std::string overlay;
  std::optional<std::string> saved_home;
};

// One long run through a single review, because starting a browser is slow. The order matters: the
// context id taken from the events is used by the evaluations, and the stop at the end expects the
// same channel to hear the close.
TEST_F(ReviewBrowser, OpensDrivesAndStopsAReview) {
  EXPECT_EQ(call("browser_status").text, R"({"name":"Google Chrome"})");
  EXPECT_EQ(call("iterate_front").text, not_open_text) << "before any start";

  auto channels = std::make_shared<TestChannels>();
  auto started = start("acme1", site.url("/"), channels);
  ASSERT_EQ(started.kind, Settled::Kind::json) << "start: " << started.text;
  EXPECT_EQ(started.text, "null");

  struct stat info {};
  ASSERT_EQ(::stat(profile("acme1").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner alone may enter the
  // profile.
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "profile folder";
  EXPECT_EQ(read_text(profile("acme1") / "Default" / "Preferences").find(R"("translate":{"enabled":false)") !=
                std::string::npos,
            true);

  auto events = channels->sink(1);
  // The page's events come in no fixed order, so the wait asks for the presence of each kind. Two
  // failures are needed, the 404 and the broken image; with one, the checks below might see only
  // half.
  ASSERT_TRUE(events->wait_for(
      [](const std::vector<Json>& got) {
        return has_method(got, "Runtime.bindingCalled") && has_method(got, "Runtime.consoleAPICalled") &&
               has_method(got, "Runtime.exceptionThrown") && has_method(got, "Page.frameNavigated") &&
               std::count_if(got.begin(), got.end(),
                             [](const Json& e) { return e.value("method", "") == "Network.failed"; }) >= 2;
      },
      20s))
      << "page events: " << Json(events->messages()).dump();

  // Filled from the overlay's "ready" message, which tells in which script context the overlay
  // runs.
  std::optional<std::int64_t> overlay_context;
  for (const auto& event : events->messages()) {
    const auto method = event.value("method", "");
    EXPECT_TRUE(method == "Runtime.bindingCalled" || method == "Runtime.consoleAPICalled" ||
                method == "Runtime.exceptionThrown" || method == "Page.frameNavigated" ||
                method == "Network.failed")
        << "not a forwarded event: " << event.dump();
    if (method == "Runtime.bindingCalled") {
      EXPECT_EQ(event["params"]["name"], "__quiloReview");
      // The payload is a string that itself holds JSON, so it needs a second parse.
      const auto payload = Json::parse(event["params"]["payload"].get<std::string>());
      EXPECT_EQ(payload["type"], "ready");
      overlay_context = event["params"]["executionContextId"].get<std::int64_t>();
    }
    if (method == "Runtime.consoleAPICalled") {
      EXPECT_EQ(event["params"]["type"], "error");
    }
    if (method == "Network.failed") {
      const auto& params = event["params"];
      // The status tells the two failures apart. The 404 has an empty error and has lost its ?x=1,
      // while the refused image has status 0 and an error text, whose wording is left to the
      // browser.
      if (params["status"] == 404) {
        EXPECT_EQ(params["url"], site.url("/missing"));
        EXPECT_EQ(params["error"], "");
      } else {
        EXPECT_EQ(params["status"], 0);
        EXPECT_EQ(params["url"], "http://127.0.0.1:1/broken.png");
        EXPECT_NE(params["error"], "");
      }
    }
  }
  // An assertion, not an expectation, because the value is dereferenced below.
  ASSERT_TRUE(overlay_context);

  // Evaluation: the page's own world, and the overlay's by its context.
  EXPECT_EQ(call("iterate_eval", Json{{"expression", "1 + 1"}}).text, "2");
  // A null context means the page's own world, where the overlay's __quilo must not be visible.
  // The next call finds the same name through the overlay's context.
  EXPECT_EQ(call("iterate_eval", Json{{"expression", "typeof __quilo"}, {"context", nullptr}}).text,
            R"("undefined")");
  EXPECT_EQ(call("iterate_eval", Json{{"expression", "__quilo.ping(7)"}, {"context", *overlay_context}}).text,
            R"("pong:7")");
  EXPECT_EQ(call("iterate_eval", Json{{"expression", "({a: [1, 'b'], c: null})"}}).text,
            R"({"a":[1,"b"],"c":null})");
  // undefined has no JSON form and is answered as null.
  EXPECT_EQ(call("iterate_eval", Json{{"expression", "undefined"}}).text, "null");
  // A promise is awaited, so the answer is the 5 it resolves to. A rejected one, further down,
  // gives its error like a throw.
  EXPECT_EQ(call("iterate_eval", Json{{"expression", "new Promise(r => setTimeout(() => r(5), 10))"}}).text,
            "5");
  const auto thrown = call("iterate_eval", Json{{"expression", "throw new Error('nope')"}});
  EXPECT_EQ(thrown.kind, Settled::Kind::error);
  // Only the start is compared, as a stack trace may follow the message.
  EXPECT_TRUE(thrown.text.starts_with("Error: nope")) << thrown.text;
  const auto rejected = call("iterate_eval", Json{{"expression", "Promise.reject(new Error('later'))"}});
  EXPECT_TRUE(rejected.text.starts_with("Error: later")) << rejected.text;

  // Navigation and the front.
  EXPECT_EQ(call("iterate_navigate", Json{{"url", "http://example.com/"}}).text,
            "Only https pages open for a review, or http on this computer (localhost), not "
            "\"http://example.com/\"");
  EXPECT_EQ(call("iterate_navigate", Json{{"url", site.url("/second")}}).text, "null");
  // The event brings the new address to the front end, but the title is set later as the document
  // is parsed, so it gets a wait of its own below.
  ASSERT_TRUE(events->wait_for([&](const std::vector<Json>& got) {
    return std::any_of(got.begin(), got.end(), [&](const Json& e) {
      return e.value("method", "") == "Page.frameNavigated" &&
             e["params"]["frame"]["url"] == site.url("/second");
    });
  })) << "navigation to the second page";
  EXPECT_EQ(eval_until("document.title", R"("Second")"), R"("Second")");
  EXPECT_EQ(call("iterate_front").text, "null");

  // Viewport: a phone width, then back to the ordinary window.
  EXPECT_EQ(call("iterate_viewport", Json{{"width", 390}, {"mobile", true}}).text, "null");
  // The page's viewport tag asks for the device width. Without it a mobile page would be laid out
  // on a wider default and innerWidth would not be 390.
  EXPECT_EQ(call("iterate_eval", Json{{"expression", "innerWidth"}}).text, "390");
  EXPECT_EQ(call("iterate_viewport", Json{{"width", 0}, {"mobile", true}}).text, "null");
  // The ordinary window's width is not fixed here, so the test asks just that the phone width is
  // gone.
  EXPECT_NE(call("iterate_eval", Json{{"expression", "innerWidth"}}).text, "390");

  // Screenshots.
  const auto whole = call("iterate_screenshot", Json{{"clip", nullptr}});
  ASSERT_EQ(whole.kind, Settled::Kind::json) << whole.text;
  // The size of the whole view depends on the window, so it is enough that the answer decodes to a
  // PNG.
  EXPECT_TRUE(png_size(base64_decode(whole.value().get<std::string>())));
  const auto clipped =
      call("iterate_screenshot", Json{{"clip", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 50}}}});
  ASSERT_EQ(clipped.kind, Settled::Kind::json) << clipped.text;
  // The image has as many pixels as the clip has units, so 100 by 50 comes out as 100 by 50.
  EXPECT_EQ(png_size(base64_decode(clipped.value().get<std::string>())),
            (std::pair<std::uint32_t, std::uint32_t>{100, 50}));
  // A clip may also be an array in the order x, y, width, height: {10, 10, 30, 20} gives a 30 by
  // 20 image.
  const auto from_array = call("iterate_screenshot", Json{{"clip", {10, 10, 30, 20}}});
  EXPECT_EQ(png_size(base64_decode(from_array.value().get<std::string>())),
            (std::pair<std::uint32_t, std::uint32_t>{30, 20}));
  // Half a pixel of width leaves nothing to capture and is refused with a message.
  EXPECT_EQ(
      call("iterate_screenshot", Json{{"clip", {{"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 50}}}}).text,
      "Nothing to capture there.");
  EXPECT_EQ(call("iterate_screenshot", Json{{"clip", {0, 0, 10}}}).text,
            "invalid args `clip` for command `iterate_screenshot`: invalid length 3, expected struct Clip "
            "with 4 elements");

  // Stop: the browser ends, the channel hears "closed", the review is closed.
  EXPECT_EQ(call("iterate_stop").text, "null");
  // The stop must take down the helper processes as well, which carry the same profile argument.
  EXPECT_TRUE(gone(profile("acme1"))) << "browser processes left after stop";
  // "closed" has to be the last event, so nothing from the page may follow it.
  EXPECT_TRUE(events->wait_for([](const std::vector<Json>& got) {
    return !got.empty() && got.back() == Json{{"method", "closed"}};
  })) << "closing event";
  EXPECT_EQ(call("iterate_front").text, not_open_text);
  EXPECT_EQ(call("iterate_stop").text, "null") << "a second stop";
}

// The ids cover a hyphen, empty text, 65 characters and a letter outside ASCII. Each message
// quotes the refused value.
TEST_F(ReviewBrowser, RefusalsComeBeforeTheBrowser) {
  const std::pair<Json, std::string> cases[] = {
      {Json{{"site", "acme1"}, {"url", "ftp://example.com/"}},
       "Only https pages open for a review, or http on this computer (localhost), not "
       "\"ftp://example.com/\""},
      {Json{{"site", "acme1"}, {"url", "example"}}, "Not a web address: \"example\""},
      {Json{{"site", "acme-1"}, {"url", site.url("/")}}, "Not a site id: \"acme-1\""},
      {Json{{"site", ""}, {"url", site.url("/")}}, "Not a site id: \"\""},
      {Json{{"site", std::string(65, 'a')}, {"url", site.url("/")}},
       "Not a site id: \"" + std::string(65, 'a') + "\""},
      {Json{{"site", "città"}, {"url", site.url("/")}}, "Not a site id: \"città\""},
  };
  for (const auto& [args, expected] : cases) {
    Json full = args;
    // The remaining arguments are valid, so the refusal can come only from the site or the
    // address.
    full["overlay"] = overlay;
    full["events"] = "__CHANNEL__:1";
    EXPECT_EQ(call("iterate_start", full).text, expected) << args.dump();
  }
  // No profile folder shows that the checks ran before anything was written to disk.
  EXPECT_FALSE(fs::exists(shell.folders().app_data / "browser-profile-iterate"));
}

// Ends the review through the application's exit hooks, without iterate_stop.
TEST_F(ReviewBrowser, AppExitEndsTheBrowserAtOnce) {
  auto channels = std::make_shared<TestChannels>();
  ASSERT_EQ(start("acme2", site.url("/"), channels).text, "null");
  // Makes sure the browser is found in the first place, or the search below would succeed without
  // proving anything.
  ASSERT_FALSE(processes_of(profile("acme2")).empty());
  app::run_exit_stops();
  EXPECT_TRUE(gone(profile("acme2"))) << "browser processes left after shutdown";
  EXPECT_EQ(call("iterate_eval", Json{{"expression", "1"}}).text, not_open_text);
  iterate::shutdown();  // nothing open: harmless
}

TEST_F(ReviewBrowser, StartsTakeTurnsAndLeaveOneBrowser) {
  auto first = std::make_shared<TestChannels>();
  ASSERT_EQ(start("first", site.url("/"), first).text, "null");
  // A new start closes the open review first.
  auto second = std::make_shared<TestChannels>();
  ASSERT_EQ(start("second", site.url("/second"), second).text, "null");
  EXPECT_TRUE(gone(profile("first"))) << "the replaced review's browser";
  EXPECT_EQ(eval_until("document.title", R"("Second")"), R"("Second")");

  // Two starts at once: whichever ends last holds the slot, and no browser is orphaned.
  auto a = std::make_shared<TestChannels>();
  auto b = std::make_shared<TestChannels>();
  // launch::async forces real threads; deferred starts would run one after the other inside get().
  // The channels are declared first, so they outlive both futures even if an assertion returns
  // early.
  auto start_a = std::async(std::launch::async, [&] { return start("racea", site.url("/"), a); });
  auto start_b = std::async(std::launch::async, [&] { return start("raceb", site.url("/second"), b); });
  // Both starts succeed, including the one whose browser is then closed by the other.
  ASSERT_EQ(start_a.get().text, "null");
  ASSERT_EQ(start_b.get().text, "null");
  EXPECT_TRUE(gone(profile("second")));
  // Looked up once without polling: when both starts have answered, the loser's browser must
  // already be gone.
  const bool a_left = !processes_of(profile("racea")).empty();
  const bool b_left = !processes_of(profile("raceb")).empty();
  EXPECT_NE(a_left, b_left) << "exactly one of the two browsers stays";
  // The surviving process tells which title to expect, since racea opened the home page and raceb
  // the second. A different title would mean the slot points at another browser than the one
  // running.
  const std::string title = a_left ? R"("Home")" : R"("Second")";
  EXPECT_EQ(eval_until("document.title", title), title) << "the slot holds the browser that runs";
  EXPECT_EQ(call("iterate_stop").text, "null");
  EXPECT_TRUE(gone(profile("racea")) && gone(profile("raceb")));
}

TEST_F(ReviewBrowser, FreesAProfileHeldByALeftoverBrowser) {
  // A browser of this profile left running outside any review, as after a crash.
  fs::create_directories(profile("acme3"));
  process::Command command;
  command.program = shell.folders().home / ".local" / "bin" / "google-chrome";
  command.args = {"--user-data-dir=" + profile("acme3").string(), "about:blank"};
  auto leftover = process::spawn(std::move(command));
  ASSERT_TRUE(leftover) << leftover.error();
  const auto until = std::chrono::steady_clock::now() + 15s;
  // Chromium marks a profile in use with this link. Its target is not a real file, so exists()
  // would follow it and say no; is_symlink looks at the link itself.
  while (!fs::is_symlink(profile("acme3") / "SingletonLock") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
  }
  // The loop also ends when time runs out, so the lock is checked again before the start that
  // depends on it.
  ASSERT_TRUE(fs::is_symlink(profile("acme3") / "SingletonLock")) << "the leftover browser took the profile";

  auto channels = std::make_shared<TestChannels>();
  ASSERT_EQ(start("acme3", site.url("/second"), channels).text, "null") << "start on a held profile";
  // There are two layers: the outer result says whether the query worked, and the inner value is
  // present once the process has ended. It does not wait, so the leftover must have ended by the
  // time the start answers.
  auto ended = leftover->try_wait();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->has_value()) << "the leftover browser was ended";
  // The leftover had about:blank open, so this title shows that the commands reach the new
  // browser.
  EXPECT_EQ(eval_until("document.title", R"("Second")"), R"("Second")");
}

}  // namespace
}  // namespace quilo::iterate

// Sign-in windows without the toolkit: the address check, the navigation
// rules, the placement arithmetic, and the commands through the dispatcher
// with a window backend that keeps what it was asked to build (the GTK
// backend itself is tested under Xvfb in tests/e2e/signin.test.mjs).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

#include "signin/placement.hpp"
#include "signin/sign_in.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

using signin::NavigationKind;
using signin::Verdict;
using testing::invoke;
using testing::Settled;
using testing::TestShell;

// Tests sign-in windows from the pure rules up to the whole command. Tables cover the address
// check, the verdict on each navigation and the placement arithmetic; the command tests then send
// calls through the dispatcher and wait for the answer. In those, a recording backend stands in as
// window opener and keeps each specification, so the test itself calls its allow and destroyed
// callbacks as a page and a toolkit would. The window counter is shared by the whole process, so
// expected labels are worked out from its current value.
TEST(SignInUrl, ChecksTheAddress) {
  struct Case {
    const char* url;
    const char* error;  // null: accepted
  };
  // Surrounding blanks and a newline are trimmed, and the scheme may be in capitals. A text
  // without a scheme fails as relative before anything else is judged. User names do not count as
  // a host, 99999 exceeds the highest port 65535, and %20 is decoded before the host is checked,
  // so it fails just like a plain space.
  const Case cases[] = {
      {"https://account.example.test/login?x=1", nullptr},
      {"HTTPS://account.example.test/", nullptr},
      {"  https://account.example.test:8443/a\n", nullptr},
      {"https://[::1]:8443/", nullptr},
      {"http://account.example.test/", "Not a web address: http://account.example.test/"},
      {"mailto:someone@example.test", "Not a web address: mailto:someone@example.test"},
      {"javascript:alert(1)", "Not a web address: javascript:alert(1)"},
      {"quilo://localhost/index.html", "Not a web address: quilo://localhost/index.html"},
      {"account.example.test/login", "relative URL without a base"},
      {"/login", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"https://", "empty host"},
      {"https:///path", nullptr},  // extra slashes are skipped: the host is "path"
      {"https://?q", "empty host"},
      {"https://user@/", "empty host"},
      {"https://example.test:99999/", "invalid port number"},
      {"https://example.test:8a/", "invalid port number"},
      {"https://exa mple.test/", "invalid domain character"},
      {"https://exa%20mple.test/", "invalid domain character"},
      {"https://[::g]/", "invalid IPv6 address"},
  };
  for (const auto& c : cases) {
    const auto checked = signin::check_url(c.url);
    if (c.error == nullptr) {
      // The text after the macro is evaluated only when the expectation fails, so error() is not
      // called on an accepted address.
      EXPECT_TRUE(checked) << c.url << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.url;
      EXPECT_EQ(checked.error(), c.error) << c.url;
    }
  }
}

TEST(SignInNavigation, Rules) {
  struct Case {
    const char* target;
    const char* scheme;
    NavigationKind kind;
    Verdict verdict;
  };
  // The callback scheme is tested before the general rules: with "https" as the scheme, an
  // ordinary https address is a callback and not merely allowed. The comparison is exact, so
  // "Quilo-Auth" matches nothing. Subframes may also load about: pages, which a top-level
  // navigation may not, and a new window is blocked even for https unless it carries the callback.
  const Case cases[] = {
      {"https://account.example.test/", "quilo-auth", NavigationKind::top_level, Verdict::allow},
      {"quilo-auth://callback?code=1&state=2", "quilo-auth", NavigationKind::top_level, Verdict::callback},
      {"quilo-auth://callback", "quilo-auth", NavigationKind::subframe, Verdict::callback},
      {"quilo-auth://callback", "quilo-auth", NavigationKind::new_window, Verdict::callback},
      {"quilo-auth://callback", "Quilo-Auth", NavigationKind::top_level, Verdict::block},
      {"quilo-authx://callback", "quilo-auth", NavigationKind::top_level, Verdict::block},
      {"https://account.example.test/", "https", NavigationKind::top_level, Verdict::callback},
      {"http://account.example.test/", "quilo-auth", NavigationKind::top_level, Verdict::block},
      {"mailto:help@example.test", "quilo-auth", NavigationKind::top_level, Verdict::block},
      {"about:blank", "quilo-auth", NavigationKind::top_level, Verdict::block},
      {"data:text/html,hi", "quilo-auth", NavigationKind::top_level, Verdict::block},
      {"file:///etc/passwd", "quilo-auth", NavigationKind::top_level, Verdict::block},
      {"quilo://localhost/index.html", "quilo-auth", NavigationKind::top_level, Verdict::block},
      {"about:blank", "quilo-auth", NavigationKind::subframe, Verdict::allow},
      {"about:srcdoc", "quilo-auth", NavigationKind::subframe, Verdict::allow},
      {"https://captcha.example.test/", "quilo-auth", NavigationKind::subframe, Verdict::allow},
      {"http://captcha.example.test/", "quilo-auth", NavigationKind::subframe, Verdict::block},
      {"https://elsewhere.example.test/", "quilo-auth", NavigationKind::new_window, Verdict::block},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signin::judge(c.target, c.scheme, c.kind), c.verdict) << c.target << " / " << c.scheme;
  }
}

TEST(SignInPlacement, FitsAndCentresInTheWorkArea) {
  struct Case {
    const char* name;
    signin::WorkArea area;
    // Physical sizes of a window with and without its frame; their difference is the chrome.
    // Without them fit assumes 16 by 48 logical pixels, as the last row shows: 10 - 16 = -6 and 10
    // - 48 = -38.
    std::optional<signin::PhysicalSize> outer, inner;
    double width, height;
    // Width and height are logical, x and y physical, in that order. In the first row the area is
    // 1280 by 700 logical and the chrome 28 high, so the height becomes min(760, 700 - 28) = 672.
    // Then x is (2560 - 520 * 2) / 2 = 760, and y is 0 because window and chrome fill the height.
    signin::Placement expected;
  };
  // The origin of the area is added after centring, so a monitor on the left gives a negative x.
  // In the second row y is 25 + (1055 - 760 - 48) / 2 = 148.5, cut to 148. In the fourth row the
  // chrome counts as 0, and x is (1000 - 520) / 2 = 240.
  const Case cases[] = {
      {"small screen at scale 2, chrome 0 x 28",
       {0, 0, 2560, 1400, 2.0},
       {{1040, 1400}},
       {{1040, 1344}},
       520,
       760,
       {520, 672, 760, 0}},
      {"large screen, default chrome",
       {0, 25, 1920, 1055, 1.0},
       std::nullopt,
       std::nullopt,
       520,
       760,
       {520, 760, 692, 148}},
      {"second monitor to the left",
       {-1920, 0, 1920, 1080, 1.0},
       std::nullopt,
       std::nullopt,
       520,
       760,
       {520, 760, -1920 + 692, 136}},
      {"outer smaller than inner counts as no chrome",
       {0, 0, 1000, 900, 1.0},
       {{500, 700}},
       {{520, 760}},
       520,
       760,
       {520, 760, 240, 70}},
      {"work area narrower than the chrome",
       {0, 0, 10, 10, 1.0},
       std::nullopt,
       std::nullopt,
       520,
       760,
       {-6, -38, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto placed = signin::fit(c.area, c.outer, c.inner, c.width, c.height);
    EXPECT_DOUBLE_EQ(placed.width, c.expected.width) << c.name;
    EXPECT_DOUBLE_EQ(placed.height, c.expected.height) << c.name;
    EXPECT_EQ(placed.x, c.expected.x) << c.name;
    EXPECT_EQ(placed.y, c.expected.y) << c.name;
  }
}

// The window backend as the commands meet it: builds a labelled window in
// the test shell and keeps its WindowSpec, so the test can play the page's
// navigations and the window's destruction.
class RecordingBackend {
 public:
  // The opener is a process-wide hook that captures this object, so a test may have only one
  // backend at a time and must create it before the first sign-in command.
  explicit RecordingBackend(TestShell& shell) : shell_(shell) {
    signin::set_window_opener([this](const signin::WindowSpec& spec) -> Result<void> {
      std::lock_guard lock(mutex_);
      // The refusal comes before anything is recorded, so a failed opening leaves neither a
      // specification nor a window in the shell.
      if (refuse_) return fail("the display is gone");
      specs_.push_back(spec);
      shell_.add_window(spec.label);
      return {};
    });
  }
  // Takes the opener away while the members it uses still exist; otherwise a later test could call
  // into a destroyed backend.
  ~RecordingBackend() { signin::set_window_opener(nullptr); }
  std::vector<signin::WindowSpec> specs() {
    // Returns a copy made under the lock, so a test can go on using its list while further windows
    // are added.
    std::lock_guard lock(mutex_);
    return specs_;
  }
  void refuse() { refuse_ = true; }

 private:
  // Only a reference, so the shell has to outlive the backend. The tests declare the shell first,
  // which destroys it last.
  TestShell& shell_;
  std::mutex mutex_;
  std::vector<signin::WindowSpec> specs_;
  bool refuse_ = false;
};

Settled open(TestShell& shell, const std::string& url, const std::string& scheme = "quilo-auth") {
  auto answer = invoke(shell, "sign_in_window", Json{{"url", url}, {"scheme", scheme}});
  EXPECT_TRUE(answer);
  // The failed expectation above does not stop the caller, so a missing answer becomes an error
  // value that the caller's comparisons can still read.
  return answer.value_or(Settled{Settled::Kind::error, "no answer", {}});
}

std::vector<std::string> event_names(const TestShell& shell) {
  std::vector<std::string> names;
  for (const auto& [name, payload] : shell.events()) names.push_back(name);
  return names;
}

TEST(SignInCommands, NumbersWindowsAndClosesTheOlderOnes) {
  TestShell shell;
  RecordingBackend backend(shell);
  // Earlier tests in the same process may have moved the counter. If it stands at 4, the labels
  // expected below are sign-in-5 and sign-in-6.
  const auto first = signin::sign_in_counter().load() + 1;

  // A rejected address must not use up a number: the first window opened afterwards still has to
  // carry the label worked out above.
  const Settled refused = open(shell, "http://account.example.test/");
  EXPECT_EQ(refused.text, "Not a web address: http://account.example.test/");
  EXPECT_TRUE(backend.specs().empty());

  EXPECT_EQ(open(shell, "https://account.example.test/").text, "null");
  EXPECT_EQ(open(shell, "https://account.example.test/").text, "null");
  const auto specs = backend.specs();
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].label, "sign-in-" + std::to_string(first));
  EXPECT_EQ(specs[1].label, "sign-in-" + std::to_string(first + 1));
  EXPECT_EQ(specs[1].title, "Accedi");
  EXPECT_EQ(specs[1].width, 520);
  EXPECT_EQ(specs[1].height, 760);
  EXPECT_EQ(specs[1].url, "https://account.example.test/");

  // The test window only records the request to close and stays registered, so it can still be
  // looked up here. Its destruction is played separately below.
  auto older = std::static_pointer_cast<testing::TestWindow>(shell.window(specs[0].label));
  EXPECT_EQ(older->actions(), std::vector<std::string>{"close"});
  // The older window's destruction reports nothing: the counter moved on.
  specs[0].destroyed();
  EXPECT_TRUE(shell.events().empty());
  // The newest going away before its callback reports once.
  specs[1].destroyed();
  EXPECT_EQ(event_names(shell), std::vector<std::string>{"auth-window-closed"});
  EXPECT_TRUE(shell.events()[0].second.is_null());
}

TEST(SignInCommands, CallbackIsSentAndTheWindowCloses) {
  TestShell shell;
  RecordingBackend backend(shell);
  EXPECT_EQ(open(shell, "https://account.example.test/").text, "null");
  // The specification is copied out of a temporary list, and its callbacks are used for the rest
  // of the test.
  const auto spec = backend.specs().at(0);

  EXPECT_TRUE(spec.allow("https://account.example.test/next", NavigationKind::top_level));
  EXPECT_FALSE(spec.allow("http://account.example.test/next", NavigationKind::top_level));
  const std::string callback = "quilo-auth://callback?code=abc&state=xyz";
  // The answer is false although the sign-in succeeded: the window must not load the callback
  // address. The call's real effect is the event and the close request checked below.
  EXPECT_FALSE(spec.allow(callback, NavigationKind::top_level));

  auto window = std::static_pointer_cast<testing::TestWindow>(shell.window(spec.label));
  // The close request may arrive after allow has returned, so the test polls for up to 200 * 10 ms
  // = 2 s and goes on as soon as an action shows up.
  for (int i = 0; i < 200 && window->actions().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(window->actions(), std::vector<std::string>{"close"});
  spec.destroyed();
  // Destroying the window after its callback must not add auth-window-closed, or the page would
  // hear of a cancelled sign-in right after a successful one. The assertion also guards the access
  // to the first event below.
  ASSERT_EQ(event_names(shell), std::vector<std::string>{"auth-window-callback"});
  EXPECT_EQ(shell.events()[0].second, Json(callback));
}

TEST(SignInCommands, CloseAndFailures) {
  TestShell shell;
  RecordingBackend backend(shell);
  auto unrelated = shell.add_window("main");

  // Closing with no sign-in window open is answered like a success. The main window must stay
  // untouched, which shows that the command picks its windows and does not close whatever is
  // there.
  auto closed = invoke(shell, "sign_in_window_close");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->text, "null");
  EXPECT_TRUE(unrelated->actions().empty());
  EXPECT_TRUE(shell.events().empty());

  EXPECT_EQ(open(shell, "login").text, "relative URL without a base");
  const auto before = signin::sign_in_counter().load();
  backend.refuse();
  EXPECT_EQ(open(shell, "https://account.example.test/").text, "the display is gone");
  // Unlike a rejected address, a failed opening does use up a number, because the counter moves
  // before the opener is called. The next window simply gets the number after it.
  EXPECT_EQ(signin::sign_in_counter().load(), before + 1);

  // A missing argument is an answered error, not an absent answer: the dispatcher knows the
  // command, so invoke returns a value whose text names the key.
  auto missing = invoke(shell, "sign_in_window", Json{{"url", "https://a.test/"}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->text,
            "invalid args `scheme` for command `sign_in_window`: command sign_in_window missing required key "
            "scheme");
}

}  // namespace
}  // namespace quilo

// The shell's toolkit-free decisions: reading an IPC request, admitting its
// page, sizing the batches of channel messages, picking launch links out of
// arguments, remembering window geometry.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/delivery_pace.hpp"
#include "shell/gtk/app_window.hpp"
#include "shell/gtk/deep_link.hpp"
#include "shell/gtk/ipc_request.hpp"
#include "shell/gtk/window_state.hpp"
#include "support/temp_dir.hpp"

namespace quilo::shell::gtk {
namespace {

// Feeds tables of inputs to the shell's parsing and decision functions and compares each result
// with a fixed expectation, without opening a window. The request tests follow a call from its
// path and body to the check of the page that sent it; the pacing test simulates a page's answer
// times by passing durations, so nothing sleeps. The window state tests share a fixture with a
// store over a temporary directory and check what survives a save and a load. Table rows mostly
// differ in one detail, so a failure points at the rule that broke.
TEST(IpcRequest, CommandNameIsPercentDecoded) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  // The escapes %3A and %7C become a colon and a bar, and a path that already has them plain gives
  // the same kind of name. An empty name, a malformed escape and a decoded zero byte are all
  // refused with one common error.
  const Case cases[] = {
      {"/app_profile", "app_profile"},
      {"/plugin%3Aevent%7Clisten", "plugin:event|listen"},
      {"/plugin:fs|read_text_file", "plugin:fs|read_text_file"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"/bad%zzescape", std::nullopt},
      {"/nul%00byte", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto name = command_name(c.path);
    if (c.name) {
      ASSERT_TRUE(name) << name.error();
      EXPECT_EQ(*name, *c.name);
    } else {
      ASSERT_FALSE(name);
      EXPECT_EQ(name.error(), "invalid IPC request: unknown command name");
    }
  }
}

TEST(IpcRequest, PayloadFollowsTheContentType) {
  auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };

  auto object = read_payload("application/json", bytes(R"({"on":true})"));
  ASSERT_TRUE(object);
  EXPECT_EQ(std::get<Json>(*object), Json({{"on", true}}));

  // The type is compared without regard to case and its parameters are ignored, so the charset
  // does not turn the body into raw bytes.
  auto with_charset = read_payload("Application/JSON; charset=utf-8", bytes("[1]"));
  ASSERT_TRUE(with_charset);
  EXPECT_EQ(std::get<Json>(*with_charset), Json::array({1}));

  // A JSON request with no body counts as an empty object, so a command without arguments does not
  // fail as invalid JSON.
  auto empty = read_payload("application/json", {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<Json>(*empty), Json::object());

  // Members given twice are noted with their paths, at any depth.
  std::vector<JsonPath> repeated;
  auto twice = read_payload(
      "application/json",
      bytes(R"({"a":{"p":1,"q":2,"p":3},"b":[{"x":1},{"x":1,"x":2}],"a":{"z":[1,{"k":1,"k":2}]}})"),
      &repeated);
  ASSERT_TRUE(twice);
  // The later member wins whole: the first "a" with p and q is gone, nothing is merged, and inside
  // the second one the last k, 2, is kept.
  EXPECT_EQ(std::get<Json>(*twice)["a"], Json::parse(R"({"z":[1,{"k":2}]})"));
  // Paths come in reading order, with array positions written as text. The repeated "a" is noted
  // when its key is met, so {"a"} stands before {"a", "z", "1", "k"}, which lies inside its value.
  // The path {"a", "p"} stays although the value it points into was replaced.
  EXPECT_EQ(repeated, (std::vector<JsonPath>{{"a", "p"}, {"b", "1", "x"}, {"a"}, {"a", "z", "1", "k"}}));

  auto broken = read_payload("application/json", bytes("{\"on\":"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "invalid IPC request: the body is not valid JSON");

  // Any type other than JSON, even an absent one, leaves the body untouched. The sample text looks
  // like JSON to show that the content is not sniffed.
  for (const char* type : {"application/octet-stream", "", "text/plain"}) {
    SCOPED_TRACE(type);
    auto raw = read_payload(type, bytes("{\"not\":\"parsed\"}"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::get<Bytes>(*raw), bytes("{\"not\":\"parsed\"}"));
  }
}

TEST(IpcRequest, OnlyTheTopLevelAppDocumentIsAdmitted) {
  struct Case {
    const char* what;
    const char* view;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> referer;
    bool admitted;
  };
  // Admission needs the app's origin and a referer that names the document shown in the view.
  // Query and fragment do not count: /app?x=1#top matches /app?x=2, while /frame.html does not
  // match /. A missing header refuses the request, and agreement between view and referer does not
  // help on a different host.
  const Case cases[] = {
      {"top-level page", "quilo://localhost/", "quilo://localhost", "quilo://localhost/", true},
      {"query and fragment differ", "quilo://localhost/app?x=1#top", "quilo://localhost",
       "quilo://localhost/app?x=2", true},
      {"frame at another path", "quilo://localhost/", "quilo://localhost", "quilo://localhost/frame.html",
       false},
      {"srcdoc frame", "quilo://localhost/", "quilo://localhost", "about:srcdoc", false},
      {"foreign origin", "quilo://localhost/", "https://example.com", "quilo://localhost/", false},
      {"opaque origin", "quilo://localhost/", "null", "quilo://localhost/", false},
      {"no origin", "quilo://localhost/", std::nullopt, "quilo://localhost/", false},
      {"no referer", "quilo://localhost/", "quilo://localhost", std::nullopt, false},
      {"foreign page in the window", "https://example.com/", "quilo://localhost", "quilo://localhost/",
       false},
      {"look-alike host", "quilo://localhost.evil/", "quilo://localhost", "quilo://localhost.evil/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(from_app_page(c.view, c.origin, c.referer), c.admitted);
  }
}

TEST(DeliveryPace, BatchesAreSizedByWhatThePageHandlesInAShortTask) {
  using std::chrono::microseconds;
  using Pace = DeliveryPace;
  // A page that handles `bytes_per_ms`: each batch as large as the budget,
  // answered when the page is through with it, ten times over.
  auto settled = [](std::size_t bytes_per_ms) {
    Pace pace;
    // The simulated time grows with the batch: at 100 bytes per ms, a batch of 1000 bytes takes
    // 1000 * 1000 / 100 = 10000 microseconds. Repeating it lets the limited change per answer add
    // up until the budget settles.
    for (int i = 0; i < 10; ++i)
      pace.delivered(pace.budget(), microseconds(pace.budget() * 1000 / bytes_per_ms));
    return pace.budget();
  };
  EXPECT_EQ(Pace{}.budget(), Pace::first_budget);
  // A fast page gets up to the largest batch, a slow one down to the smallest.
  EXPECT_EQ(settled(1024 * 1024), Pace::max_budget);
  EXPECT_EQ(settled(100), Pace::min_budget);
  // In between, the batch the page handles in the aimed time.
  const std::size_t aimed = 20 * 1024 * Pace::target.count() / 1000;
  EXPECT_NEAR(static_cast<double>(settled(20 * 1024)), static_cast<double>(aimed), 1024.0);

  // One slow batch (a garbage collection in the page) halves the size at most.
  Pace pace;
  pace.delivered(pace.budget(), microseconds(5'000'000));
  EXPECT_GE(pace.budget(), Pace::first_budget / 2);

  // Small batches (a trickle of messages) time the round trip, not the page:
  // the size stays.
  Pace trickle;
  // 300 bytes in 3 ms is 100 bytes per ms, the very rate that drives full batches down to the
  // smallest size above. The budget may stay put only because these batches are far from filling
  // it.
  for (int i = 0; i < 10; ++i) trickle.delivered(300, microseconds(3'000));
  EXPECT_EQ(trickle.budget(), Pace::first_budget);
}

TEST(AppWindow, ShowsOnlyTheAppsOwnPages) {
  struct Case {
    const char* url;
    std::optional<std::string> page;
  };
  // Relative addresses resolve against the app's own origin, and index.html becomes the root. The
  // row starting with two slashes matters: it looks like a path but names another host, so it must
  // be refused like a full foreign address.
  const Case cases[] = {
      {"index.html", "quilo://localhost/"},
      {"/index.html", "quilo://localhost/"},
      {"call", "quilo://localhost/call"},
      {"/call?incoming=1", "quilo://localhost/call?incoming=1"},
      {"quilo://localhost/app", "quilo://localhost/app"},
      {"https://example.com/", std::nullopt},
      {"//example.com/x", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto page = app_page_url(c.url);
    // Stops before either branch reads a value or an error that the result does not hold.
    ASSERT_EQ(page.has_value(), c.page.has_value());
    if (c.page) {
      EXPECT_EQ(*page, *c.page);
    } else {
      EXPECT_EQ(page.error(), std::string("app windows show only the app's own pages, not ") + c.url);
    }
  }
}

TEST(DeepLink, PicksUrlsOfTheAppSchemesInOrder) {
  const std::vector<std::string> schemes = {"shop.68419305217.app"};
  // A match needs the whole scheme followed by a colon, in any case, and the link is kept as
  // written. The longer scheme and the bare name without a colon therefore fail. Links must also
  // be valid UTF-8: \xc3\x28 lacks a continuation byte and \xff can never occur, while \xc3\xa8 is
  // one complete character.
  const std::vector<std::string> args = {
      "--automation",
      "shop.68419305217.app://callback?code=1",
      "SHOP.68419305217.APP:other",
      "https://example.com/",
      "shop.68419305217.application://no",
      ":nothing",
      "shop.68419305217.app",
      "shop.68419305217.app://x?\xc3\x28",
      "shop.68419305217.app://\xff",
      "shop.68419305217.app://caff\xc3\xa8",
  };
  EXPECT_EQ(scheme_urls(args, schemes),
            (std::vector<std::string>{"shop.68419305217.app://callback?code=1", "SHOP.68419305217.APP:other",
                                      "shop.68419305217.app://caff\xc3\xa8"}));
  EXPECT_TRUE(scheme_urls(args, {}).empty());
}

class WindowStateFile : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Built from dir and used by store, so the three members must stay in this order. The config
  // directory does not exist yet, which means that a first save has to create it.
  std::filesystem::path file = dir.path() / "config" / ".window-state.json";
  WindowStateStore store{file, [](std::string_view label) { return label == "main"; }};

  void write(const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
};

TEST_F(WindowStateFile, KeepsTheFilteredWindowsOnly) {
  const WindowGeometry geometry{10, 20, 1300, 700, true, false};
  ASSERT_TRUE(store.save("main", geometry));
  // Saving a window that the filter rejects still counts as success. Callers need not know the
  // filter; the checks below show that nothing was stored for it.
  ASSERT_TRUE(store.save("call", {1, 2, 300, 400, false, false}));
  auto loaded = store.load("main");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->x, 10);
  EXPECT_EQ(loaded->y, 20);
  EXPECT_EQ(loaded->width, 1300);
  EXPECT_EQ(loaded->height, 700);
  EXPECT_TRUE(loaded->maximized);
  EXPECT_FALSE(loaded->fullscreen);
  EXPECT_FALSE(store.load("call"));
  std::ifstream in(file);
  const Json saved = Json::parse(in);
  EXPECT_FALSE(saved.contains("call"));
}

TEST_F(WindowStateFile, DamagedOrMissingStateMeansNothingRemembered) {
  EXPECT_FALSE(store.load("main"));
  // One unusable part of the position or size discards the whole geometry: a missing height, a
  // width of 0, or an x given as text. Restoring the remaining numbers would give a window that
  // nobody left that way.
  for (const char* text : {"not json", "[1,2]", R"({"main": 5})", R"({"main": {"x": 1, "y": 2, "width": 3}})",
                           R"({"main": {"x": 1, "y": 2, "width": 0, "height": 10}})",
                           R"({"main": {"x": "1", "y": 2, "width": 30, "height": 10}})"}) {
    SCOPED_TRACE(text);
    write(text);
    EXPECT_FALSE(store.load("main"));
  }
  // The flags are treated more leniently than the geometry: a maximized value of the wrong type
  // reads as false, and the valid position and size are still used.
  write(R"({"main": {"x": 1, "y": 2, "width": 30, "height": 10, "maximized": "yes"}})");
  auto loaded = store.load("main");
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->maximized);
}

TEST_F(WindowStateFile, SavingOverADamagedFileReplacesIt) {
  write("{broken");
  // A damaged file must not block later saves, or one bad write would stop the window state from
  // being remembered for good.
  ASSERT_TRUE(store.save("main", {5, 6, 1200, 660, false, false}));
  auto loaded = store.load("main");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->width, 1200);
}

}  // namespace
}  // namespace quilo::shell::gtk

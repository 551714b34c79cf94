// The review overlay in Debian's Chromium (headless, through the test
// wrapper), injected by the native iterate_start into the world
// "quilo-review" of a local site. The test plays the app: it reads the
// overlay's messages from the page-event channel and answers through
// iterate_eval in the overlay's context. Mouse and keys are trusted input from
// a second DevTools connection (overlay_driver.hpp).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "iterate/iterate.hpp"
#include "iterate/local_site.hpp"
#include "iterate/overlay_driver.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo::iterate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::OverlayDriver;
using testing::Settled;
using testing::TestChannels;
using testing::TestShell;

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> pages() {
  const fs::path folder = fs::path(QUILO_SOURCE_DIR) / "tests/fixtures/review/pages";
  std::map<std::string, std::string> out;
  for (const char* name : {"site", "second", "framed", "hostile"}) {
    out["/" + std::string(name)] = read_text(folder / (std::string(name) + ".html"));
  }
  return out;
}

const std::string CTRL_ENTER = "ctrl-enter";

class ReviewOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bin = shell.folders().home / ".local" / "bin";
    fs::create_directories(bin);
    fs::create_symlink(fs::path(QUILO_SOURCE_DIR) / "tests/fixtures/review/chromium-headless",
                       bin / "google-chrome");
    if (const char* home = std::getenv("HOME")) saved_home = home;
    ::setenv("HOME", shell.folders().home.c_str(), 1);
  }
  void TearDown() override {
    driver.reset();
    iterate::shutdown();
    if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
  }

  Settled call(const std::string& name, Json args = Json::object()) {
    auto answer = testing::invoke(shell, name, std::move(args), {}, channels);
    if (!answer) throw std::runtime_error("no row " + name);
    return *answer;
  }

  // Opens `path` of the local site with the overlay set up as the app does.
  void open(const std::string& path, const Json& config = Json::object()) {
    const auto bundle = read_text(QUILO_OVERLAY_BUNDLE);
    ASSERT_FALSE(bundle.empty()) << "the overlay bundle " << QUILO_OVERLAY_BUNDLE;
    const std::string overlay = "window.__QUILO_REVIEW__ = " + config.dump() + ";\n" + bundle;
    const auto started =
        call("iterate_start",
             Json{{"site", "7"}, {"url", site.url(path)}, {"overlay", overlay}, {"events", "__CHANNEL__:1"}});
    ASSERT_EQ(started.text, "null") << started.text;
    events = channels->sink(1);
    const auto ready = next("ready");
    ASSERT_EQ(ready["url"], site.url(path));
    driver = std::make_unique<OverlayDriver>(shell.folders().app_data / "browser-profile-iterate" / "7");
    ASSERT_EQ(driver->probe_until("!!r.querySelector('.bar')", true), true) << "the bar is built";
  }

  // The overlay's messages so far, with the context each came from.
  struct Message {
    Json json;
    std::int64_t context;
    std::string text;
  };
  std::vector<Message> messages() {
    std::vector<Message> out;
    for (const auto& event : events->messages()) {
      if (event.value("method", "") != "Runtime.bindingCalled") continue;
      const auto& params = event["params"];
      const auto text = params["payload"].get<std::string>();
      out.push_back({Json::parse(text), params["executionContextId"].get<std::int64_t>(), text});
    }
    return out;
  }

  // Waits for the next message of the overlay (after those already taken)
  // and checks that it is of `kind`.
  Json next(const std::string& kind, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      const auto got = messages();
      if (got.size() > taken) {
        const auto& [message, context, text] = got[taken++];
        last_text = text;
        if (message.value("kind", "") == "ready") overlay_context = context;
        EXPECT_EQ(message.value("kind", ""), kind) << message.dump();
        return message;
      }
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "no " << kind << " message";
    return nullptr;
  }

  // Nothing more from the overlay for a moment.
  void quiet() {
    std::this_thread::sleep_for(300ms);
    const auto got = messages();
    EXPECT_EQ(got.size(), taken) << "unexpected message: " << got.back().text;
  }

  // Evaluates in the overlay's world, as the app does.
  Json quilo(const std::string& expression) {
    const auto answer = call("iterate_eval", Json{{"expression", expression}, {"context", overlay_context}});
    EXPECT_EQ(answer.kind, Settled::Kind::json) << expression << ": " << answer.text;
    return answer.kind == Settled::Kind::json ? answer.value() : Json();
  }
  // Evaluates in the page's own world.
  Json page(const std::string& expression) {
    return call("iterate_eval", Json{{"expression", expression}}).value();
  }

  void answer(const Json& question, bool ok, const Json& value) {
    quilo("__quilo.answer(" + question["id"].dump() + ", " + (ok ? "true" : "false") + ", " + value.dump() +
          ")");
  }

  // Picks the page element `selector` of the page: Report, then a click on it;
  // answers the capture question and waits for the form.
  Json pick(const std::string& selector, const Json& capture = "capture-1") {
    report();
    const auto [x, y] = element_centre(selector);
    driver->click(x, y);
    auto asked = next("capture");
    answer(asked, true, capture);
    EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
    return asked;
  }

  std::pair<double, double> element_centre(const std::string& selector) {
    const auto at =
        driver->probe("(() => { const b = r.ownerDocument.querySelector(" + Json(selector).dump() +
                      ").getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2]; })()");
    if (!at.is_array()) throw std::runtime_error("no element " + selector);
    return {at[0].get<double>(), at[1].get<double>()};
  }

  // Report by its key: a click on the bar would light-dismiss the site's open popover.
  void report() { driver->key("F", "KeyF", 70, 1 | 8); }
  void ctrl_enter() { driver->key("Enter", "Enter", 13, 2, "\r"); }
  void escape() { driver->key("Escape", "Escape", 27); }

  std::string text_of(const std::string& selector) {
    const auto got = driver->probe("r.querySelector(" + Json(selector).dump() + ")?.textContent ?? null");
    return got.is_string() ? got.get<std::string>() : "";
  }

  TestShell shell;
  std::shared_ptr<TestChannels> channels = std::make_shared<TestChannels>();
  std::shared_ptr<testing::CollectingSink> events;
  testing::LocalSite site{pages()};
  std::unique_ptr<OverlayDriver> driver;
  std::size_t taken = 0;
  std::string last_text;  // the payload of the last message taken, as sent
  std::int64_t overlay_context = 0;
  std::optional<std::string> saved_home;
};

TEST_F(ReviewOverlay, PicksAnElementAndSavesTheNote) {
  open("/site");
  EXPECT_EQ(page("typeof __quilo"), "undefined") << "the page's world never sees the overlay";
  EXPECT_EQ(quilo("typeof __quilo.notes"), "function");
  EXPECT_EQ(driver->probe("getComputedStyle(r.querySelector('.bar')).height"), "44px");
  // Picking: the link under the pointer is picked, the site sees nothing and stays.
  driver->press("Segnala");
  const auto before = page("JSON.stringify(siteEvents)");
  EXPECT_EQ(text_of(".add").rfind("Annulla", 0), 0u) << "Report reads Cancel while picking";
  const auto [x, y] = element_centre("#go");
  driver->move(x, y);
  EXPECT_EQ(driver->probe_until("getComputedStyle(r.querySelector('.tip')).display", "block"), "block");
  EXPECT_EQ(text_of(".tip"), "a.block");
  driver->click(x, y);
  auto capture = next("capture");
  EXPECT_EQ(capture["viewport"]["width"], page("innerWidth"));
  EXPECT_EQ(capture["scroll"], (Json{{"x", 0}, {"y", 0}}));
  const auto box = page(
      "(() => { const b = document.getElementById('go').getBoundingClientRect();"
      " return {x: b.x, y: b.y, width: b.width, height: b.height}; })()");
  EXPECT_EQ(capture["rect"], box);
  EXPECT_EQ(driver->probe("r.querySelector('.layer').classList.contains('aside')"), true)
      << "the overlay steps aside for the screenshots";
  answer(capture, true, "capture-1");
  ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
  EXPECT_EQ(text_of(".what"), "#go");
  EXPECT_EQ(page("JSON.stringify(siteEvents)"), before) << "no click or pointer event reached the site";
  EXPECT_EQ(page("location.pathname"), "/site");

  // Typing stays in the form; an empty note saves nothing.
  ctrl_enter();
  quiet();
  driver->type("The link is \"too\" <b>small</b>");
  driver->key("a", "KeyA", 65, 0, "a");
  EXPECT_EQ(page("siteEvents.keydown"), 0);
  ctrl_enter();
  auto save = next("save");
  ASSERT_TRUE(save.is_object());
  std::vector<std::string> keys;
  const auto as_sent = OrderedJson::parse(last_text);
  for (const auto& [key, value] : as_sent.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "id", "url", "title", "window", "element", "note", "type",
                                            "severity", "capture"}));
  EXPECT_EQ(save["url"], site.url("/site"));
  EXPECT_EQ(save["title"], "Site");
  EXPECT_EQ(save["note"], "The link is \"too\" <b>small</b>a");
  EXPECT_EQ(save["type"], "design");
  EXPECT_EQ(save["severity"], "medium");
  EXPECT_EQ(save["capture"], "capture-1");
  const auto& element = save["element"];
  EXPECT_EQ(element["tag"], "a");
  EXPECT_EQ(element["selector"], "#go");
  EXPECT_EQ(element["classes"], Json::array({"block"}));
  EXPECT_EQ(element["attributes"], (Json{{"id", "go"}, {"href", "/second"}}));
  EXPECT_EQ(element["text"], "Go to the second page");
  EXPECT_EQ(element["inPopover"], false);
  EXPECT_FALSE(element.contains("kind"));
  EXPECT_EQ(save["window"]["width"], page("innerWidth"));
  EXPECT_EQ(save["window"]["scrollY"], 0);

  // A failed save keeps the words and says why; the next one goes through.
  answer(save, false, "Server down");
  EXPECT_EQ(driver->probe_until("r.querySelector('.error').textContent", "Nota non salvata: Server down"),
            "Nota non salvata: Server down");
  EXPECT_EQ(driver->probe("r.querySelector('textarea').value"), "The link is \"too\" <b>small</b>a");
  driver->press("Salva la nota");
  save = next("save");
  answer(save, true, Json{{"id", "tmp-1"}});
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  EXPECT_EQ(text_of(".toast"), "Nota inviata a Quilo");
  EXPECT_EQ(text_of(".add").rfind("Segnala", 0), 0u) << "picking ended";

  // After picking the site gets its clicks again.
  const auto [hx, hy] = element_centre("#hello");
  driver->click(hx, hy);
  EXPECT_EQ(page("siteEvents.click"), 1);
}

TEST_F(ReviewOverlay, CancelsAndTheAppNotAnswering) {
  open("/site");
  // Escape with the form open closes it and ends picking.
  pick("#hello");
  escape();
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  EXPECT_EQ(text_of(".add").rfind("Segnala", 0), 0u);
  // "Annulla" in the form does the same; Escape while picking with nothing picked ends picking.
  pick("#hello");
  driver->press("Annulla", "form");
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  driver->press("Segnala");
  escape();
  EXPECT_EQ(driver->probe_until("r.querySelector('.bar').classList.contains('picking')", false), false);
  // Alt+Shift+F toggles picking from anywhere.
  driver->key("F", "KeyF", 70, 1 | 8);
  EXPECT_EQ(driver->probe_until("r.querySelector('.bar').classList.contains('picking')", true), true);
  driver->key("F", "KeyF", 70, 1 | 8);
  EXPECT_EQ(driver->probe_until("r.querySelector('.bar').classList.contains('picking')", false), false);

  // A capture the app does not answer: the form opens all the same after 30 s,
  // and the note goes without pictures. Here the capture fails at once.
  driver->press("Segnala");
  const auto [x, y] = element_centre("#hello");
  driver->click(x, y);
  auto capture = next("capture");
  answer(capture, false, "no screenshot");
  ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
  driver->type("words");
  ctrl_enter();
  auto save = next("save");
  EXPECT_EQ(save["capture"], nullptr);
  // An answer to an unknown or already answered question changes nothing.
  answer(capture, true, "late");
  quilo("__quilo.answer(9999, true, 1)");
  answer(save, true, Json{{"id", "tmp-2"}});
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
}

TEST_F(ReviewOverlay, PicksAnAreaByTheEightPixelRules) {
  open("/site");
  const auto pad = page(
      "(() => { const b = document.getElementById('pad').getBoundingClientRect();"
      " return [b.x, b.y]; })()");
  const double x0 = pad[0].get<double>() + 20;
  const double y0 = pad[1].get<double>() + 10;
  page("scrollTo(0, 0)");

  struct Case {
    const char* name;
    double dx, dy;
    bool area;
  };
  const Case cases[] = {
      {"moved less than 8 pixels", 5, 5, false},
      {"8 pixels high", 40, 8, false},
      {"9 by 9 pixels", 9, 9, true},
      {"a wide area", 60, 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver->press("Segnala");
    driver->drag(x0, y0, x0 + c.dx, y0 + c.dy);
    if (!c.area) {
      // No area: the click that ends the drag picks the element under the pointer.
      auto capture = next("capture");
      answer(capture, true, "capture-x");
      ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
      EXPECT_EQ(text_of(".what"), "#pad");
      escape();
      continue;
    }
    auto capture = next("capture");
    EXPECT_EQ(capture["rect"], (Json{{"x", x0}, {"y", y0}, {"width", c.dx}, {"height", c.dy}}));
    answer(capture, true, "capture-a");
    ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
    EXPECT_EQ(text_of(".what"), "Area · " + std::to_string(static_cast<int>(c.dx)) + " × " +
                                    std::to_string(static_cast<int>(c.dy)));
    driver->type("an area");
    ctrl_enter();
    auto save = next("save");
    const auto& element = save["element"];
    EXPECT_EQ(element["kind"], "area");
    EXPECT_EQ(element["tag"], "area");
    EXPECT_EQ(element["selector"], "");
    EXPECT_EQ(element["rect"], (Json{{"x", std::lround(x0)},
                                     {"y", std::lround(y0)},
                                     {"width", std::lround(c.dx)},
                                     {"height", std::lround(c.dy)}}));
    EXPECT_EQ(element["inside"], Json::array({"#pad"}));
    EXPECT_EQ(element["text"], "Drag here");
    answer(save, true, Json{{"id", "tmp-a"}});
    EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  }
  quiet();
}

TEST_F(ReviewOverlay, PicksTheWholePageScrolled) {
  open("/site");
  page("scrollTo(0, 300)");
  driver->press("Segnala");
  driver->press("Tutta la pagina");
  auto capture = next("capture");
  EXPECT_EQ(capture["rect"], nullptr);
  EXPECT_EQ(capture["scroll"]["y"], 300);
  answer(capture, true, "capture-p");
  ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
  EXPECT_EQ(text_of(".what"), "Tutta la pagina");
  driver->type("the whole page");
  // Another kind and urgency, chosen with the mouse.
  const auto [kx, ky] = driver->centre("r.querySelector('input[value=behaviour]')");
  driver->click(kx, ky);
  const auto [sx, sy] = driver->centre("r.querySelector('input[value=high]')");
  driver->click(sx, sy);
  driver->press("Salva la nota");
  auto save = next("save");
  EXPECT_EQ(save["element"]["kind"], "page");
  EXPECT_EQ(save["element"]["rect"]["y"], 300);
  EXPECT_EQ(save["type"], "behaviour");
  EXPECT_EQ(save["severity"], "high");
  EXPECT_EQ(save["window"]["scrollY"], 300);
  answer(save, true, Json{{"id", "tmp-p"}});
}

TEST_F(ReviewOverlay, SelectorsFindTheElementAgain) {
  open("/site");
  struct Case {
    const char* element;   // how the test finds it
    const char* expected;  // the selector, or "" when only its uniqueness is checked
  };
  const Case cases[] = {
      {"#go", "#go"},
      {".menu li:first-child", "li.item.block:nth-of-type(1)"},
      {".menu li:last-child", "li.item.block:nth-of-type(2)"},
      {".teaser", "div.card-x.teaser"},
      {"input.block", R"(input[name="q\"x\\y"].block)"},
      {"[data-case=odd]", ""},
      {"[data-case=proto]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    pick(c.element);
    const auto selector = text_of(".what");
    if (*c.expected) {
      EXPECT_EQ(selector, c.expected);
    }
    EXPECT_EQ(
        driver->probe("(() => { const d = r.ownerDocument; const all = d.querySelectorAll(" +
                      Json(selector).dump() + "); return all.length === 1 && all[0] === d.querySelector(" +
                      Json(c.element).dump() + "); })()"),
        true)
        << selector;
    escape();
    EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  }
}

TEST_F(ReviewOverlay, DocksInTheSitesPopoverAndKeepsItOpen) {
  open("/site");
  page("document.getElementById('pop').showPopover()");
  pick("#inpop");
  EXPECT_EQ(page("document.querySelector('#pop > quilo-notes') !== null"), true) << "docked in the popover";
  // Typing and a click in the form leave the site's popover open.
  const auto [fx, fy] = driver->centre("r.querySelector('textarea')");
  driver->click(fx, fy);
  driver->type("inside the menu");
  ctrl_enter();
  auto save = next("save");
  EXPECT_EQ(save["element"]["inPopover"], true);
  EXPECT_EQ(page("document.getElementById('pop').matches(':popover-open')"), true);
  answer(save, true, Json{{"id", "tmp-m"}});
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  EXPECT_EQ(page("document.documentElement.lastElementChild.localName"), "quilo-notes") << "docked back";

  // Escape cancels the pick; the site's popover holding the element stays open.
  pick("#inpop");
  escape();
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  EXPECT_EQ(page("document.getElementById('pop').matches(':popover-open')"), true);

  // A popover the site opens later goes under the bar: the bar is raised above it.
  page("document.getElementById('pop').hidePopover(); document.getElementById('pop').showPopover()");
  const auto [bx, by] = driver->centre(OverlayDriver::button("Segnala"));
  EXPECT_EQ(driver->probe_until("r.elementFromPoint(" + std::to_string(bx) + ", " + std::to_string(by) +
                                    ")?.closest('button')?.classList.contains('add') ?? false",
                                true),
            true);
}

TEST_F(ReviewOverlay, CollapsedBarStaysCollapsedOnTheNextPage) {
  open("/site");
  driver->press("Nascondi");
  EXPECT_EQ(driver->probe_until("r.querySelector('.bar').checkVisibility()", false), false);
  EXPECT_EQ(driver->probe("r.querySelector('.tab').checkVisibility()"), true);
  ASSERT_EQ(call("iterate_navigate", Json{{"url", site.url("/second")}}).text, "null");
  EXPECT_EQ(next("ready")["url"], site.url("/second"));
  EXPECT_EQ(driver->probe_until("r.querySelector('.tab')?.checkVisibility() ?? null", true), true);
  EXPECT_EQ(driver->probe("r.querySelector('.bar').checkVisibility()"), false);
  // Report shows the bar again.
  driver->key("F", "KeyF", 70, 1 | 8);
  EXPECT_EQ(driver->probe_until("r.querySelector('.bar').checkVisibility()", true), true);
}

TEST_F(ReviewOverlay, OnlyTheTopDocumentAndOnlyOnce) {
  open("/framed");
  quiet();  // no ready from the frame
  EXPECT_EQ(page("document.querySelectorAll('quilo-notes').length"), 1);
  // The overlay evaluated again in the same document does nothing.
  quilo(read_text(QUILO_OVERLAY_BUNDLE));
  quiet();
  EXPECT_EQ(page("document.querySelectorAll('quilo-notes').length"), 1);
}

const std::string english = R"({"lang":"en","accent":"#ff0000","ink":"#000000","admin":false})";

TEST_F(ReviewOverlay, EnglishAndTheAccent) {
  open("/site", Json::parse(english));
  EXPECT_EQ(text_of(".add").rfind("Report", 0), 0u);
  EXPECT_EQ(text_of(".notes").rfind("Notes", 0), 0u);
  EXPECT_EQ(driver->probe("getComputedStyle(r.querySelector('.mark')).backgroundColor"), "rgb(255, 0, 0)");
}

}  // namespace
}  // namespace quilo::iterate

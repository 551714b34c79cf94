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

// Bytes are read unchanged, with no newline translation. A file that cannot be opened gives an
// empty string instead of an error, which is why open() checks the overlay bundle for emptiness
// before it uses it.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Maps the path a test opens to the page's HTML, so the fixture site.html is served as "/site".
// The leading slash belongs to the key, because the tests pass "/site" and the like to site.url().
// A new fixture page has to be added to this list before a test can open it.
std::map<std::string, std::string> pages() {
  const fs::path folder = fs::path(QUILO_SOURCE_DIR) / "tests/fixtures/review/pages";
  std::map<std::string, std::string> out;
  for (const char* name : {"site", "second", "framed", "hostile"}) {
    out["/" + std::string(name)] = read_text(folder / (std::string(name) + ".html"));
  }
  return out;
}

const std::string CTRL_ENTER = "ctrl-enter";

// GoogleTest builds a new fixture object for each test, so the shell folders, the local site, the
// message counters and the browser driver all start fresh. A test calls open() first: it fills
// events, driver and overlay_context, which nearly every other helper needs.
class ReviewOverlay : public ::testing::Test {
 protected:
  // Puts the headless wrapper under the name google-chrome in .local/bin of the shell's home
  // folder and points HOME there, so that a browser looked up through HOME is the wrapper. This
  // has to be in place before open() calls iterate_start. HOME belongs to the whole process, hence
  // the copy kept for TearDown.
  void SetUp() override {
    const auto bin = shell.folders().home / ".local" / "bin";
    fs::create_directories(bin);
    fs::create_symlink(fs::path(QUILO_SOURCE_DIR) / "tests/fixtures/review/chromium-headless",
                       bin / "google-chrome");
    if (const char* home = std::getenv("HOME")) saved_home = home;
    ::setenv("HOME", shell.folders().home.c_str(), 1);
  }
  // The driver holds its own connection to the browser, so it goes before iterate is shut down.
  // The reset does nothing when a test failed before open() made a driver.
  void TearDown() override {
    driver.reset();
    iterate::shutdown();
    if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
  }

  // Runs one of the app's commands by name, with the fixture's channels attached so that events a
  // command sends land in the sinks the test reads. An unknown name throws, which ends the test at
  // once with that name in the report.
  Settled call(const std::string& name, Json args = Json::object()) {
    auto answer = testing::invoke(shell, name, std::move(args), {}, channels);
    if (!answer) throw std::runtime_error("no row " + name);
    return *answer;
  }

  // Opens `path` of the local site with the overlay set up as the app does.
  void open(const std::string& path, const Json& config = Json::object()) {
    // An empty bundle would still make a valid script, and the test would fail only later, on a
    // missing ready message. The check reports the real cause, with the path.
    const auto bundle = read_text(QUILO_OVERLAY_BUNDLE);
    ASSERT_FALSE(bundle.empty()) << "the overlay bundle " << QUILO_OVERLAY_BUNDLE;
    // The configuration is assigned ahead of the bundle in the same script, so it is already there
    // when the overlay's code starts. With the default argument the first line reads
    // window.__QUILO_REVIEW__ = {}; and the overlay falls back on its own defaults, among them the
    // Italian labels most tests look for.
    const std::string overlay = "window.__QUILO_REVIEW__ = " + config.dump() + ";\n" + bundle;
    const auto started =
        call("iterate_start",
             Json{{"site", "7"}, {"url", site.url(path)}, {"overlay", overlay}, {"events", "__CHANNEL__:1"}});
    ASSERT_EQ(started.text, "null") << started.text;
    // The sink number is the 1 of "__CHANNEL__:1" in the call above; the two have to change
    // together. Nothing can be read from the overlay until events is set here.
    events = channels->sink(1);
    // Taking the ready message also records the overlay's execution context, without which quilo()
    // has no world to evaluate in. It comes before the driver, so the overlay is known to run when
    // the driver starts probing it.
    const auto ready = next("ready");
    ASSERT_EQ(ready["url"], site.url(path));
    // The driver is given the browser's profile folder, whose last part is the site id "7" passed
    // to iterate_start. A different id there needs the same change here.
    driver = std::make_unique<OverlayDriver>(shell.folders().app_data / "browser-profile-iterate" / "7");
    ASSERT_EQ(driver->probe_until("!!r.querySelector('.bar')", true), true) << "the bar is built";
  }

  // The overlay's messages so far, with the context each came from.
  struct Message {
    Json json;
    // The page world and the overlay world are separate execution contexts of one document. next()
    // keeps the context of a ready message as the target for later evaluations.
    std::int64_t context;
    // The payload exactly as sent, kept beside the parsed form for the tests that check the order
    // of the keys or the whole text of a message.
    std::string text;
  };
  // Takes the overlay's messages out of the events that arrived since the last
  // look; true when one is there that no test has taken yet.
  bool read_new(const std::vector<Json>& all) {
    // Starts where the last look stopped, since all holds every event since the start and not just
    // the new ones. With 5 events seen and 7 present, only the events at index 5 and 6 are parsed.
    for (; events_read < all.size(); ++events_read) {
      const auto& event = all[events_read];
      // The channel carries other browser events too; the overlay speaks through a binding, so
      // only those calls count. The event is still counted as read, or the loop would meet it
      // again at the next look.
      if (event.value("method", "") != "Runtime.bindingCalled") continue;
      const auto& params = event["params"];
      const auto text = params["payload"].get<std::string>();
      // The payload is itself JSON inside a string, so it needs a second parse. A payload that is
      // not valid JSON throws here.
      parsed.push_back({Json::parse(text), params["executionContextId"].get<std::int64_t>(), text});
    }
    // Compares with taken and not with the number just parsed, so a message that an earlier look
    // had already parsed still counts. A wait for it then ends at once, without needing a new
    // event.
    return parsed.size() > taken;
  }
  std::vector<Message> messages() {
    // The predicate is true whatever read_new() finds, so this takes in what has arrived and
    // returns without waiting. Nothing is marked as taken.
    events->wait_for([&](const std::vector<Json>& all) { return read_new(all) || true; }, 0ms);
    return parsed;
  }

  // Waits for the next message of the overlay (after those already taken)
  // and checks that it is of `kind`.
  Json next(const std::string& kind, std::chrono::milliseconds limit = 10s) {
    // Messages are handed out strictly in the order sent and none is skipped: a test that ignores
    // one gets it from its next call, with a failure about the kind. On a timeout the failure is
    // recorded, a null value comes back and taken stays where it was.
    if (!events->wait_for([&](const std::vector<Json>& all) { return read_new(all); }, limit)) {
      ADD_FAILURE() << "no " << kind << " message";
      return nullptr;
    }
    const auto& [message, context, text] = parsed[taken++];
    last_text = text;
    // Done for each ready message, even if another kind was expected. A navigation makes a new
    // document with a new context, so a test has to take the new ready message before it calls
    // quilo() again.
    if (message.value("kind", "") == "ready") overlay_context = context;
    EXPECT_EQ(message.value("kind", ""), kind) << message.dump();
    return message;
  }

  // Nothing more from the overlay for a moment.
  void quiet() {
    // The absence of a message can only be shown by giving it time to arrive. The check then needs
    // every parsed message to have been taken, so one left over from an earlier step fails here
    // too.
    std::this_thread::sleep_for(300ms);
    const auto got = messages();
    // The last message is looked up only when the counts differ. Since taken never passes the
    // number parsed, the list is not empty in that case.
    EXPECT_EQ(got.size(), taken) << "unexpected message: " << got.back().text;
  }

  // Evaluates in the overlay's world, as the app does.
  Json quilo(const std::string& expression) {
    // Passing the context selects the overlay's world, where __quilo exists; page() leaves it out
    // and so runs in the page's world. An answer that is not JSON records a failure and gives a
    // null value, so the test goes on to its next check.
    const auto answer = call("iterate_eval", Json{{"expression", expression}, {"context", overlay_context}});
    EXPECT_EQ(answer.kind, Settled::Kind::json) << expression << ": " << answer.text;
    return answer.kind == Settled::Kind::json ? answer.value() : Json();
  }
  // Evaluates in the page's own world.
  Json page(const std::string& expression) {
    return call("iterate_eval", Json{{"expression", expression}}).value();
  }

  // Plays the app's reply to a question, matched by the id the overlay put in it. The id and the
  // value are written as JSON, which is also valid script: id 3, false and "Server down" give
  // __quilo.answer(3, false, "Server down"). For a failed answer the value is the reason shown to
  // the user.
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
    // The form stays closed until the capture question is settled, because the overlay keeps out
    // of the way for the screenshots. Without this answer the wait below would last until the
    // overlay gives up on the app.
    answer(asked, true, capture);
    EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
    return asked;
  }

  // Gives the centre in viewport coordinates, as the mouse and touch calls need: a box at x 10
  // with width 100 gives 60. Nothing is scrolled, so the element has to be in view already, and
  // the result is stale once the page scrolls or its layout moves.
  std::pair<double, double> element_centre(const std::string& selector) {
    const auto at =
        driver->probe("(() => { const b = r.ownerDocument.querySelector(" + Json(selector).dump() +
                      ").getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2]; })()");
    // Anything but an array means the expression found no box. Throwing stops the test here,
    // before it clicks at a meaningless position.
    if (!at.is_array()) throw std::runtime_error("no element " + selector);
    return {at[0].get<double>(), at[1].get<double>()};
  }

  // Report by its key: a click on the bar would light-dismiss the site's open popover.
  void report() { driver->key("F", "KeyF", 70, 1 | 8); }
  // The fourth argument is the DevTools set of modifier bits: 2 is Ctrl, and the 1 | 8 of report()
  // is Alt with Shift. The text "\r" goes along because Enter is also a key that types a
  // character.
  void ctrl_enter() { driver->key("Enter", "Enter", 13, 2, "\r"); }
  void escape() { driver->key("Escape", "Escape", 27); }

  // Takes a single look and does not wait, so it belongs after a probe_until() that shows the
  // overlay has reached the expected state. A missing element and an empty one both give an empty
  // string.
  std::string text_of(const std::string& selector) {
    const auto got = driver->probe("r.querySelector(" + Json(selector).dump() + ")?.textContent ?? null");
    return got.is_string() ? got.get<std::string>() : "";
  }

  TestShell shell;
  std::shared_ptr<TestChannels> channels = std::make_shared<TestChannels>();
  std::shared_ptr<testing::CollectingSink> events;
  testing::LocalSite site{pages()};
  // Made by open(), since there is no browser to connect to before iterate_start; null until then.
  std::unique_ptr<OverlayDriver> driver;
  // The index in parsed of the message next() will return, and so also the number already
  // returned. It never exceeds parsed.size().
  std::size_t taken = 0;
  // The channel's events read so far and the overlay's messages among them:
  // each event is parsed once, however often a test waits.
  std::size_t events_read = 0;
  std::vector<Message> parsed;
  std::string last_text;  // the payload of the last message taken, as sent
  // Set by next() from the latest ready message and used by quilo(). The 0 only stands until the
  // first one arrives.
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
  // The snapshot is taken after the press on the bar, so the comparison further down covers just
  // the move and the click on the site's link.
  const auto before = page("JSON.stringify(siteEvents)");
  // rfind() with position 0 can match only at the very start, so a result of 0 means "begins
  // with". The test does not compare the whole text, so the button may hold more than its word.
  EXPECT_EQ(text_of(".add").rfind("Annulla", 0), 0u) << "Report reads Cancel while picking";
  const auto [x, y] = element_centre("#go");
  driver->move(x, y);
  EXPECT_EQ(driver->probe_until("getComputedStyle(r.querySelector('.tip')).display", "block"), "block");
  // While the pointer hovers, the tip names the element by tag and class; once it is picked, the
  // form shows its selector, "#go".
  EXPECT_EQ(text_of(".tip"), "a.block");
  driver->click(x, y);
  auto capture = next("capture");
  EXPECT_EQ(capture["viewport"]["width"], page("innerWidth"));
  EXPECT_EQ(capture["scroll"], (Json{{"x", 0}, {"y", 0}}));
  const auto box = page(
      "(() => { const b = document.getElementById('go').getBoundingClientRect();"
      " return {x: b.x, y: b.y, width: b.width, height: b.height}; })()");
  // The box is read after the capture message, yet has to be equal: showing the overlay and
  // picking must not have moved the site's layout.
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
  // An explicit key press, so that the check on the next line has a keydown that could have leaked
  // to the site. Its letter lands in the note too, which is why the saved words end in "</b>a".
  driver->key("a", "KeyA", 65, 0, "a");
  EXPECT_EQ(page("siteEvents.keydown"), 0);
  ctrl_enter();
  auto save = next("save");
  ASSERT_TRUE(save.is_object());
  std::vector<std::string> keys;
  // Parsed again from the raw payload into a type that keeps the order of the keys, because the
  // list below fixes their order as well as their names.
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
  // The class is reported only under classes and not repeated among the attributes. The href is
  // the text written in the page, not the resolved address.
  EXPECT_EQ(element["attributes"], (Json{{"id", "go"}, {"href", "/second"}}));
  EXPECT_EQ(element["text"], "Go to the second page");
  EXPECT_EQ(element["inPopover"], false);
  // Only areas and whole-page notes carry a kind in the saved element, "area" or "page"; its
  // absence marks an ordinary element.
  EXPECT_FALSE(element.contains("kind"));
  EXPECT_EQ(save["window"]["width"], page("innerWidth"));
  EXPECT_EQ(save["window"]["scrollY"], 0);

  // A failed save keeps the words and says why; the next one goes through.
  answer(save, false, "Server down");
  EXPECT_EQ(driver->probe_until("r.querySelector('.error').textContent", "Nota non salvata: Server down"),
            "Nota non salvata: Server down");
  EXPECT_EQ(driver->probe("r.querySelector('textarea').value"), "The link is \"too\" <b>small</b>a");
  driver->press("Salva la nota");
  // Saving again sends a new message, and save is replaced by it. Answering with the first
  // message's id would do nothing, as that question has been answered already.
  save = next("save");
  answer(save, true, Json{{"id", "tmp-1"}});
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  EXPECT_EQ(text_of(".toast"), "Nota inviata a Quilo");
  EXPECT_EQ(text_of(".add").rfind("Segnala", 0), 0u) << "picking ended";

  // After picking the site gets its clicks again.
  const auto [hx, hy] = element_centre("#hello");
  driver->click(hx, hy);
  // Exactly one click: this one arrived, and none of the earlier clicks on the link, the form or
  // the bar was counted.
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
  // The search is limited to the form because the bar's own button also reads "Annulla" while
  // picking is on.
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
  // A refused capture does not stop the note: the form opens as after a good one, and the save
  // below carries null in place of a capture name.
  answer(capture, false, "no screenshot");
  ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
  driver->type("words");
  ctrl_enter();
  auto save = next("save");
  EXPECT_EQ(save["capture"], nullptr);
  // An answer to an unknown or already answered question changes nothing.
  answer(capture, true, "late");
  quilo("__quilo.answer(9999, true, 1)");
  // The save is still waiting at this point. That its own answer closes the form shows that the
  // two stray answers neither settled it nor removed it.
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
  // A drag counts as an area only when its width and its height are both more than 8 pixels. So 40
  // by 8 is refused for its height alone, and 9 by 9 is the smallest whole-pixel area. The two
  // refused cases sit on either side of the click distance: one hardly moves, the other moves far
  // in one direction.
  const Case cases[] = {
      {"moved less than 8 pixels", 5, 5, false},
      {"8 pixels high", 40, 8, false},
      {"9 by 9 pixels", 9, 9, true},
      {"a wide area", 60, 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Picking ends with each pick or cancel, so every case has to switch it on again.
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
    // The capture gets the rectangle with its fractions, since it must match what is on the
    // screen. The saved element further down has the same numbers rounded to whole pixels.
    EXPECT_EQ(capture["rect"], (Json{{"x", x0}, {"y", y0}, {"width", c.dx}, {"height", c.dy}}));
    answer(capture, true, "capture-a");
    ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
    // The size shown is in whole pixels: the 9 by 9 case reads "Area · 9 × 9".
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
    // An area has no selector of its own, so the note records the selectors of what lies in it and
    // their text. Even the 9 by 9 area, well within the pad, names the pad.
    EXPECT_EQ(element["inside"], Json::array({"#pad"}));
    EXPECT_EQ(element["text"], "Drag here");
    answer(save, true, Json{{"id", "tmp-a"}});
    EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  }
  // Covers all four cases at once: no drag sent a second capture or a save beyond those taken in
  // the loop.
  quiet();
}

TEST_F(ReviewOverlay, AFingerPicksAndNeverReachesTheSite) {
  open("/site");
  page(
      "for (const t of ['touchstart', 'touchend']) {"
      " siteEvents[t] = 0; document.addEventListener(t, () => siteEvents[t]++); }");
  // Not picking, a tap is the site's.
  const auto [hx, hy] = element_centre("#hello");
  driver->tap(hx, hy);
  // This first tap shows that the touch counters added above really count. Without it, the
  // unchanged counters at the end of the test would prove nothing.
  EXPECT_EQ(page("siteEvents.touchstart"), 1);
  EXPECT_EQ(page("siteEvents.click"), 1);
  quiet();

  // Picking, a tap picks the element under the finger and the site sees none of it.
  const auto before = page("JSON.stringify(siteEvents)");
  // Picking is switched on after the snapshot this time. The final comparison therefore also
  // covers the keydown of this shortcut and of Escape, besides the touches and clicks.
  report();
  const auto [x, y] = element_centre("#go");
  driver->tap(x, y);
  auto capture = next("capture");
  const auto box = page(
      "(() => { const b = document.getElementById('go').getBoundingClientRect();"
      " return {x: b.x, y: b.y, width: b.width, height: b.height}; })()");
  EXPECT_EQ(capture["rect"], box);
  answer(capture, true, "capture-t");
  ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
  EXPECT_EQ(text_of(".what"), "#go");
  escape();
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);

  // A finger dragged over more than 8 pixels each way picks the area.
  const auto pad = page(
      "(() => { const b = document.getElementById('pad').getBoundingClientRect();"
      " return [b.x + 20, b.y + 10]; })()");
  const double x0 = pad[0].get<double>();
  const double y0 = pad[1].get<double>();
  report();
  driver->touch_drag(x0, y0, x0 + 60, y0 + 30);
  capture = next("capture");
  // The rectangle runs from where the finger went down to where it was lifted, 60 by 30 from the
  // start point, by the same rule as for a mouse drag.
  EXPECT_EQ(capture["rect"], (Json{{"x", x0}, {"y", y0}, {"width", 60}, {"height", 30}}));
  answer(capture, true, "capture-d");
  ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
  EXPECT_EQ(text_of(".what"), "Area · 60 × 30");
  escape();
  EXPECT_EQ(page("JSON.stringify(siteEvents)"), before) << "no touch, pointer or click reached the site";
  EXPECT_EQ(page("location.pathname"), "/site");
  quiet();
}

TEST_F(ReviewOverlay, PicksTheWholePageScrolled) {
  open("/site");
  page("scrollTo(0, 300)");
  driver->press("Segnala");
  driver->press("Tutta la pagina");
  auto capture = next("capture");
  // A whole-page note has no box to frame, which the overlay says with null. The scroll position
  // on the next line is what tells the app which part of the page was in view.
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
  // For a whole page the saved rectangle starts at the scroll position, so its y is the 300
  // scrolled to above.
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
  // An id is enough by itself; otherwise the tag and classes are used, with nth-of-type added to
  // tell similar list items apart. The input's name is q"x\y, so both the quote and the backslash
  // need a backslash in the selector. The last two rows fix no exact text, only that the selector
  // works.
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
    // Looks at the first character, so an empty expected text skips the comparison and leaves just
    // the uniqueness check below.
    if (*c.expected) {
      EXPECT_EQ(selector, c.expected);
    }
    // The check that matters for each row: the selector must match one element in the document,
    // and it must be the very element that was picked. Writing it through Json turns its quotes
    // and backslashes into a valid script string, without changing the selector itself.
    EXPECT_EQ(
        driver->probe("(() => { const d = r.ownerDocument; const all = d.querySelectorAll(" +
                      Json(selector).dump() + "); return all.length === 1 && all[0] === d.querySelector(" +
                      Json(c.element).dump() + "); })()"),
        true)
        << selector;
    escape();
    EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  }

  // Thousands of classes and attributes, and long text and markup, still make a small note.
  page(R"(const big = document.createElement('p'); big.id = 'big';
          for (let i = 0; i < 3000; i++) { big.classList.add('c' + i); big.setAttribute('data-a' + i, 'v'.repeat(400)); }
          big.textContent = 'word '.repeat(500); document.body.prepend(big); true)");
  pick("#big");
  driver->type("big");
  ctrl_enter();
  const auto save = next("save");
  ASSERT_TRUE(save.is_object());
  const auto& element = save["element"];
  // Each part of the description has its own limit: 50 of the 3000 classes, 50 of the attributes,
  // 300 of the 400 characters in a value, 400 of the 2500 characters of text, and 1200 characters
  // of markup followed by an ellipsis.
  EXPECT_EQ(element["classes"].size(), 50u);
  EXPECT_EQ(element["attributes"].size(), 50u);
  EXPECT_EQ(element["attributes"]["data-a0"].get<std::string>().size(), 300u);
  EXPECT_EQ(element["text"].get<std::string>().size(), 400u);
  EXPECT_EQ(element["html"].get<std::string>(),
            page("document.getElementById('big').outerHTML.slice(0, 1200) + '…'"));
  // The attribute values alone come to 50 times 300, or 15,000 characters, and the markup and text
  // add about 1,600. The ceiling leaves room for names and escaping, but would be broken if any
  // one of the limits were dropped.
  EXPECT_LT(last_text.size(), 40'000u);
  answer(save, true, Json{{"id", "tmp-big"}});
}

TEST_F(ReviewOverlay, DocksInTheSitesPopoverAndKeepsItOpen) {
  open("/site");
  page("document.getElementById('pop').showPopover()");
  pick("#inpop");
  EXPECT_EQ(page("document.querySelector('#pop > quilo-notes') !== null"), true) << "docked in the popover";
  // Typing and a click in the form leave the site's popover open.
  const auto [fx, fy] = driver->centre("r.querySelector('textarea')");
  // A click outside an automatic popover closes it. The form's click counts as inside only because
  // the overlay's host element is now a child of the popover.
  driver->click(fx, fy);
  driver->type("inside the menu");
  ctrl_enter();
  auto save = next("save");
  EXPECT_EQ(save["element"]["inPopover"], true);
  EXPECT_EQ(page("document.getElementById('pop').matches(':popover-open')"), true);
  answer(save, true, Json{{"id", "tmp-m"}});
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  // With the form closed the host goes back to being the last child of the root element, so the
  // site's popover is left as it was found.
  EXPECT_EQ(page("document.documentElement.lastElementChild.localName"), "quilo-notes") << "docked back";

  // Escape cancels the pick; the site's popover holding the element stays open.
  pick("#inpop");
  // The browser's own reaction to Escape is to close the topmost popover. The overlay has to use
  // up the key for its form, or the site's popover would close with it.
  escape();
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", false), false);
  EXPECT_EQ(page("document.getElementById('pop').matches(':popover-open')"), true);

  // A popover the site opens later goes under the bar: the bar is raised above it.
  page("document.getElementById('pop').hidePopover(); document.getElementById('pop').showPopover()");
  const auto [bx, by] = driver->centre(OverlayDriver::button("Segnala"));
  // The top layer stacks in order of opening, so the popover that was just reopened starts above
  // the bar. The hit test at the button's centre finds the button only once the overlay has raised
  // itself again, hence the wait.
  EXPECT_EQ(driver->probe_until("r.elementFromPoint(" + std::to_string(bx) + ", " + std::to_string(by) +
                                    ")?.closest('button')?.classList.contains('add') ?? false",
                                true),
            true);

  // The site removes its popover, with the overlay docked in it and the element picked:
  // the overlay comes back and the note still saves.
  ASSERT_EQ(page("document.getElementById('pop').matches(':popover-open')"), true);
  pick("#inpop");
  driver->type("Gone soon");
  page("document.getElementById('pop').remove()");
  // Removing the popover takes the docked host out of the document with it. The overlay has to
  // notice this and put itself back under the root element, with the form open and its text kept.
  EXPECT_EQ(driver->probe_until("r.host.parentNode === r.ownerDocument.documentElement", true), true);
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
  ctrl_enter();
  const auto gone = next("save");
  EXPECT_EQ(gone["note"], "Gone soon");
  // The picked element is no longer in the document, yet the note still names it.
  EXPECT_EQ(gone["element"]["selector"], "#inpop");
}

TEST_F(ReviewOverlay, CollapsedBarStaysCollapsedOnTheNextPage) {
  open("/site");
  driver->press("Nascondi");
  EXPECT_EQ(driver->probe_until("r.querySelector('.bar').checkVisibility()", false), false);
  EXPECT_EQ(driver->probe("r.querySelector('.tab').checkVisibility()"), true);
  ASSERT_EQ(call("iterate_navigate", Json{{"url", site.url("/second")}}).text, "null");
  // The new page has a new overlay in a new context. Its ready message is taken here, both to
  // check the address and to keep the message order right for what follows.
  EXPECT_EQ(next("ready")["url"], site.url("/second"));
  // The optional chaining gives null while the new overlay has not built its tab yet, so the wait
  // goes on instead of failing on a missing element.
  EXPECT_EQ(driver->probe_until("r.querySelector('.tab')?.checkVisibility() ?? null", true), true);
  EXPECT_EQ(driver->probe("r.querySelector('.bar').checkVisibility()"), false);
  // Report shows the bar again.
  driver->key("F", "KeyF", 70, 1 | 8);
  // The shortcut is the way in here, because the collapsed bar has no visible button to press.
  // Starting a report has to bring the bar back.
  EXPECT_EQ(driver->probe_until("r.querySelector('.bar').checkVisibility()", true), true);
}

TEST_F(ReviewOverlay, OnlyTheTopDocumentAndOnlyOnce) {
  open("/framed");
  quiet();  // no ready from the frame
  EXPECT_EQ(page("document.querySelectorAll('quilo-notes').length"), 1);
  // The overlay evaluated again in the same document does nothing.
  quilo(read_text(QUILO_OVERLAY_BUNDLE));
  // A second run that started anew would announce itself with another ready message; the count
  // below shows that it added no second host element either.
  quiet();
  EXPECT_EQ(page("document.querySelectorAll('quilo-notes').length"), 1);
}

// Builds a note as the app would send it: an open design note of medium severity, with no replies
// and tied to no element. A test names only what differs. Each key in extra replaces the whole
// default value, so a list such as replies is not merged, and a key without a default is added.
Json note(const std::string& id, const std::string& words, Json extra) {
  Json n{{"id", id},
         {"note", words},
         {"type", "design"},
         {"severity", "medium"},
         {"status", "open"},
         {"stage", "open"},
         {"label", "Aperta"},
         {"selector", ""},
         {"tag", ""},
         {"text", ""},
         {"kind", "element"},
         {"rect", nullptr},
         {"answer", ""},
         {"replies", Json::array()},
         {"device", "desktop"},
         {"pending", false},
         {"team", false},
         {"claude", nullptr}};
  for (const auto& [key, value] : extra.items()) n[key] = value;
  return n;
}

// A script expression that turns the open card into one object for each note, with its tags,
// words, reply headings and button labels. Being an expression and not a statement, it can be put
// inside the conditionals the tests build around it. Order counts in the comparisons, so the order
// of the buttons is fixed too.
const std::string words_of_card =
    "[...r.querySelectorAll('.card .note')].map(n => ({tags: [...n.querySelectorAll('.tag')].map(t => "
    "t.textContent), words: n.querySelector('.words').textContent, heads: "
    "[...n.querySelectorAll('.head')].map(h "
    "=> h.textContent), buttons: [...n.querySelectorAll('button')].map(b => b.textContent)}))";

TEST_F(ReviewOverlay, PinsCardsAndTheClientsActions) {
  open("/site");
  // Inserted as markup, this would create an image whose failed loading changes the page title.
  // Further down, the absence of any img and the unchanged title show that it was drawn as text.
  const std::string hostile_words = "Too small <img src=x onerror=\"document.title='owned'\"> & \"quoted\"";
  const Json first = note("n1", hostile_words,
                          {{"selector", "#hello"},
                           {"tag", "p"},
                           {"answer", "Team answer"},
                           {"replies", Json::array({{{"by", "client"}, {"text", "Mine"}},
                                                    {{"by", "quilo"}, {"text", "Team answer"}}})}});
  // The same selector as the first note, so both share one pin. Its different status, stage and
  // severity show that tags and buttons are worked out for each note and not for the card.
  const Json second = note("n2", "Second on the same",
                           {{"selector", "#hello"},
                            {"tag", "p"},
                            {"status", "resolved"},
                            {"stage", "published"},
                            {"label", "Risolta"},
                            {"answer", "Fixed it"},
                            {"severity", "high"}});
  // The rectangle is in document coordinates, and 1500 pixels down is outside the first view.
  const Json area =
      note("n3", "Area far down",
           {{"kind", "area"}, {"rect", {{"x", 8}, {"y", 1500}, {"width", 100}, {"height", 50}}}});
  const Json whole = note("n4", "The whole page", {{"kind", "page"}});
  // Neither the selector nor the text matches anything in the page, so there is nowhere to put a
  // pin. The note still counts in the bar and has its place in the list.
  const Json gone = note("n5", "Gone", {{"selector", "#gone"}, {"tag", "p"}, {"text", "nothing like it"}});
  const Json notes{{"page", {first, second, area, whole, gone}}, {"nav", Json::array()}};
  quilo("__quilo.notes(" + notes.dump() + ")");

  // One pin for the two notes on the same element; the far area's pin is hidden until scrolled to.
  EXPECT_EQ(driver->probe_until("[...r.querySelectorAll('.pin')].map(p => [p.textContent, p.style.display])",
                                Json::array({{"2", ""}, {"1", "none"}})),
            Json::array({{"2", ""}, {"1", "none"}}));
  // All five notes are counted, though there are only two pins: the whole-page note and the one
  // whose element is gone have none.
  EXPECT_EQ(text_of(".notes .count"), "5");
  EXPECT_EQ(driver->probe("r.querySelector('.pin').title"), hostile_words + "\nSecond on the same");
  page("scrollTo(0, 1200)");
  EXPECT_EQ(driver->probe_until("[...r.querySelectorAll('.pin')][1].style.display", ""), "");
  const auto pin = driver->probe(
      "(() => { const p = [...r.querySelectorAll('.pin')][1].getBoundingClientRect();"
      " return [p.left, p.top]; })()");
  // The area's right edge is at 8 + 100 = 108, less 12 for the pin, giving 96. Its top at 1500 is
  // at 300 in the view after scrolling by 1200, less 11, giving 289.
  EXPECT_EQ(pin, Json::array({8 + 100 - 12, 1500 - 1200 - 11})) << "the pin at the area's top right corner";
  page("scrollTo(0, 0)");

  // The card of the pin: both notes, as text, with the client's actions.
  const auto [px, py] = driver->centre("r.querySelector('.pin')");
  driver->click(px, py);
  const Json card = driver->probe_until("r.querySelector('.card.open') ? " + words_of_card + " : null",
                                        Json::array({{{"tags", {"Aperta"}},
                                                      {"words", hostile_words},
                                                      {"heads", {"Tu", "Quilo"}},
                                                      {"buttons", {"Rispondi", "Chiudi la nota"}}},
                                                     {{"tags", {"Risolta", "Urgente"}},
                                                      {"words", "Second on the same"},
                                                      {"heads", {"Quilo"}},
                                                      {"buttons", {"Rispondi", "Riapri", "Verificata"}}}}));
  // The wait above compares the whole card at once. The checks from here on repeat it piece by
  // piece, so that a failure names the part that differs.
  EXPECT_EQ(card.size(), 2u) << card.dump();
  EXPECT_EQ(card[0]["words"], hostile_words);
  EXPECT_EQ(card[0]["heads"], Json::array({"Tu", "Quilo"})) << "the team's answer shown once";
  EXPECT_EQ(card[0]["buttons"], Json::array({"Rispondi", "Chiudi la nota"}));
  EXPECT_EQ(card[1]["tags"], Json::array({"Risolta", "Urgente"}));
  EXPECT_EQ(card[1]["buttons"], Json::array({"Rispondi", "Riapri", "Verificata"}));
  EXPECT_EQ(driver->probe("r.querySelectorAll('img').length"), 0);
  EXPECT_EQ(page("document.title"), "Site");

  // Reply needs words; closing does not.
  driver->press("Rispondi", ".card .note:first-of-type");
  // The hint element may be present but hidden, so only a visible one counts. The quiet moment
  // after this shows that the empty reply was refused in the overlay and never sent.
  EXPECT_EQ(driver->probe_until("r.querySelector('.card .note-hint:not([hidden])')?.textContent ?? null",
                                "Scrivi prima una risposta."),
            "Scrivi prima una risposta.");
  quiet();
  driver->press("Chiudi la nota", ".card .note:first-of-type");
  auto acted = next("act");
  // Compares the raw payload, which fixes the order of the keys and shows that closing sends an
  // empty text instead of leaving it out. The id is taken from the message itself, so the test
  // does not depend on how ids are numbered.
  EXPECT_EQ(last_text,
            R"({"kind":"act","id":)" + acted["id"].dump() + R"(,"note":"n1","act":"close","text":""})");
  answer(acted, true, nullptr);
  EXPECT_EQ(driver->probe_until("r.querySelector('.toast').textContent", "Chiusa"), "Chiusa");

  // Notes that come while an answer is typed wait until it is sent.
  const auto [fx, fy] = driver->centre("r.querySelector('.card textarea')");
  driver->click(fx, fy);
  driver->type("Still wrong");
  Json changed = notes;
  changed["page"][0]["status"] = "resolved";
  changed["page"][0]["stage"] = "published";
  changed["page"][0]["label"] = "Risolta";
  quilo("__quilo.notes(" + changed.dump() + ")");
  // Redrawing the card would replace the text area and lose what is being typed. New notes are
  // therefore kept aside while it holds words, and the old label stays for now.
  EXPECT_EQ(driver->probe("r.querySelector('.card .tag').textContent"), "Aperta") << "held back";
  EXPECT_EQ(driver->probe("r.querySelector('.card textarea').value"), "Still wrong") << "typing not wiped";
  ctrl_enter();
  acted = next("act");
  EXPECT_EQ(acted["act"], "reply");
  EXPECT_EQ(acted["text"], "Still wrong");
  answer(acted, true, nullptr);
  // The accepted reply empties the text area, which releases the notes that were held back. The
  // new label comes from them and not from the reply.
  EXPECT_EQ(driver->probe_until("r.querySelector('.card .tag')?.textContent ?? null", "Risolta"), "Risolta")
      << "drawn once sent";
  EXPECT_EQ(text_of(".toast"), "Risposta inviata");

  // A failed action keeps the words and says why.
  const auto [gx, gy] = driver->centre("r.querySelector('.card textarea')");
  driver->click(gx, gy);
  driver->type("Again");
  // This button exists only because the held-back notes were drawn: the first note was open before
  // and is now resolved.
  driver->press("Riapri", ".card .note:first-of-type");
  acted = next("act");
  answer(acted, false, "Not allowed");
  EXPECT_EQ(driver->probe_until("r.querySelector('.card .note-hint:not([hidden])')?.textContent ?? null",
                                "Nota non salvata: Not allowed"),
            "Nota non salvata: Not allowed");
  EXPECT_EQ(driver->probe("r.querySelector('.card textarea').value"), "Again");

  // The card closes when its notes are gone: held back while "Again" is typed.
  quilo("__quilo.notes(" + Json{{"page", {area, whole, gone}}}.dump() + ")");
  EXPECT_EQ(driver->probe("!!r.querySelector('.card.open')"), true);
  // Both conditions for holding back are ended: the text is cleared and the focus is left. Focus
  // is set first so that blur() has something to take away and its event fires, since setting the
  // value from a script raises no input event.
  driver->probe(
      "(() => { const t = r.querySelector('.card textarea'); t.focus(); t.value = ''; t.blur(); })()");
  EXPECT_EQ(driver->probe_until("!!r.querySelector('.card.open')", false), false);

  // The list: the page's notes, the one whose element is gone says so.
  driver->press("Note");
  EXPECT_EQ(driver->probe_until("r.querySelector('.list.open .head')?.textContent ?? null",
                                "Note su questa pagina"),
            "Note su questa pagina");
  // In the order sent: the area and the whole page need no element and are never missing, while
  // the third note's element cannot be found.
  EXPECT_EQ(driver->probe("[...r.querySelectorAll('.list .item')].map(i => !!i.querySelector('.missing'))"),
            Json::array({false, false, true}));
  // Malformed notes empty the page's notes.
  quilo("__quilo.notes({page: 'no'})");
  EXPECT_EQ(
      driver->probe_until("r.querySelector('.list .empty')?.textContent ?? null",
                          "Ancora nessuna nota su questa pagina. Premi Segnala, poi clicca cosa non va."),
      "Ancora nessuna nota su questa pagina. Premi Segnala, poi clicca cosa non va.");
  EXPECT_EQ(driver->probe("r.querySelectorAll('.pin').length"), 0);
}

TEST_F(ReviewOverlay, TheTeamsCardAndClaude) {
  open("/site", Json{{"admin", true}});
  const Json answered =
      note("t1", "Fix the colour",
           {{"selector", "#hello"},
            {"tag", "p"},
            {"team", true},
            {"claude", {{"working", false}, {"answer", "Changed the colour in the theme."}}}});
  const Json working =
      note("t2", "Move the link",
           {{"selector", "#go"}, {"tag", "a"}, {"claude", {{"working", true}, {"answer", nullptr}}}});
  const Json pending = note("tmp-1", "Being stored", {{"selector", "#go"}, {"tag", "a"}, {"pending", true}});
  quilo("__quilo.notes(" + Json{{"page", {answered, working, pending}}}.dump() + ")");

  // focus() opens the card of the note and reports whether it is on this page, so no click on a
  // pin is needed. With admin set in the configuration, the card offers the team's buttons and not
  // the client's "Chiudi la nota".
  EXPECT_EQ(quilo("__quilo.focus('t1')"), (Json{{"found", true}}));
  EXPECT_EQ(
      driver->probe_until(
          "r.querySelector('.card.open') ? " + words_of_card + " : null",
          Json::array({{{"tags", {"Aperta", "Del team"}},
                        {"words", "Fix the colour"},
                        {"heads", {"Claude"}},
                        {"buttons", {"Manda a Claude", "Usa", "Rispondi", "Non accolta", "Risolta"}}}})),
      Json::array({{{"tags", {"Aperta", "Del team"}},
                    {"words", "Fix the colour"},
                    {"heads", {"Claude"}},
                    {"buttons", {"Manda a Claude", "Usa", "Rispondi", "Non accolta", "Risolta"}}}}));
  driver->press("Usa", ".card");
  EXPECT_EQ(
      driver->probe_until("r.querySelector('.card textarea').value", "Changed the colour in the theme."),
      "Changed the colour in the theme.");
  // "Usa" only copies the proposed answer into the text area, where it can still be edited.
  // Nothing is sent until the reply itself is.
  quiet();
  const auto [sx, sy] = driver->centre("r.querySelector('.card .steer input')");
  driver->click(sx, sy);
  driver->type("  Only the header  ");
  driver->press("Manda a Claude", ".card");
  auto asked = next("claude");
  // The spaces typed around the instruction are trimmed before sending: "  Only the header  "
  // arrives as "Only the header". The field is emptied only after the app has accepted the
  // request, as the last check of this step shows.
  EXPECT_EQ(last_text,
            R"({"kind":"claude","id":)" + asked["id"].dump() + R"(,"note":"t1","steer":"Only the header"})");
  answer(asked, true, true);
  EXPECT_EQ(driver->probe_until("r.querySelector('.toast').textContent", "Mandata a Claude"),
            "Mandata a Claude");
  EXPECT_EQ(driver->probe("r.querySelector('.card .steer input').value"), "");

  // Claude at work: the line and no hand-off; a pending note: "Invio…" and no answer area.
  EXPECT_EQ(quilo("__quilo.focus('t2')"), (Json{{"found", true}}));
  // The previous card held one note and this element has two, so waiting for the count also waits
  // for the switch from one card to the other.
  ASSERT_EQ(driver->probe_until("r.querySelectorAll('.card .note').length", 2), 2);
  const auto both = driver->probe(words_of_card);
  ASSERT_EQ(both.size(), 2u) << both.dump();
  // While work is under way, both the hand-off and "Usa" are missing, and the ordinary team
  // actions remain. The pending note below has no buttons at all.
  EXPECT_EQ(both[0]["buttons"], Json::array({"Rispondi", "Non accolta", "Risolta"}));
  EXPECT_EQ(driver->probe("r.querySelector('.card .working').textContent"), "■ Claude ci sta lavorando…");
  EXPECT_EQ(both[1]["tags"], Json::array({"Invio…"}));
  EXPECT_EQ(both[1]["buttons"], Json::array());
}

TEST_F(ReviewOverlay, TheNavigatorStepsThroughTheSite) {
  open("/site");
  const Json here = note("b", "On this page", {{"selector", "#hello"}, {"tag", "p"}});
  // The navigator's list covers the whole site in a fixed order, while page holds only the notes
  // of the current page. Note "b" is in both, which lets the navigator place this page as second
  // of three.
  const Json nav = Json::array({{{"id", "a"}, {"page", "/other"}, {"device", "desktop"}},
                                {{"id", "b"}, {"page", "/site"}, {"device", "desktop"}},
                                {{"id", "c"}, {"page", "/third"}, {"device", "desktop"}}});
  quilo("__quilo.notes(" + Json{{"page", {here}}, {"nav", nav}}.dump() + ")");
  EXPECT_EQ(driver->probe_until("r.querySelector('.nav span').textContent", "– di 3"), "– di 3");

  struct Step {
    const char* button;
    const char* goes_to;
    const char* shows;
  };
  // The rows depend on each other, as each step starts from the note the one before it reached.
  // From "c", the third, forward goes round to "a", the first, and back from "a" goes round to "c"
  // again.
  const Step steps[] = {
      {"‹", "b", "2 di 3"},  // none shown yet: this page's note, either way
      {"›", "c", "3 di 3"},
      {"›", "a", "1 di 3"},  // wraps around
      {"‹", "c", "3 di 3"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.button) + " to " + step.goes_to);
    driver->press(step.button, ".nav");
    auto go = next("go");
    EXPECT_EQ(go["note"], step.goes_to);
    // The app confirms that it went to the note; the counter is read after this answer.
    answer(go, true, true);
    EXPECT_EQ(driver->probe_until("r.querySelector('.nav span').textContent", step.shows), step.shows);
  }
  // focus of another page's note: not found, but the navigator moves to it.
  EXPECT_EQ(quilo("__quilo.focus('a')"), (Json{{"found", false}}));
  EXPECT_EQ(driver->probe("r.querySelector('.nav span').textContent"), "1 di 3");
  EXPECT_EQ(quilo("__quilo.focus(\"b\")"), (Json{{"found", true}}));
  EXPECT_EQ(driver->probe("r.querySelector('.nav span').textContent"), "2 di 3");

  // On a page holding none of them: › goes to the first, ‹ to the last.
  for (const auto& [button, expected] : {std::pair{"›", "a"}, std::pair{"‹", "c"}}) {
    // Navigating again for each button gives a new overlay with no current note, as the dash in
    // the counter confirms. Otherwise the second button would start from where the first had led.
    ASSERT_EQ(call("iterate_navigate", Json{{"url", site.url("/second")}}).text, "null");
    next("ready");
    quilo("__quilo.notes(" + Json{{"page", Json::array()}, {"nav", nav}}.dump() + ")");
    EXPECT_EQ(driver->probe_until("r.querySelector('.nav span')?.textContent ?? null", "– di 3"), "– di 3");
    driver->press(button, ".nav");
    EXPECT_EQ(next("go")["note"], expected);
  }
}

TEST_F(ReviewOverlay, AHostilePageDoesNotBreakTheBar) {
  open("/hostile");
  EXPECT_EQ(quilo("typeof __quilo.notes"), "function") << "the page's element and object named __quilo";
  // A computed height of 44 pixels shows that the overlay's styles were applied; without them the
  // bar would have some other height.
  EXPECT_EQ(driver->probe("getComputedStyle(r.querySelector('.bar')).height"), "44px")
      << "styled under its policy";
  quilo("__quilo.notes(" +
        Json{{"page", {note("h1", "Hostile", {{"selector", "#target"}, {"tag", "p"}})}}}.dump() + ")");
  EXPECT_EQ(driver->probe_until("r.querySelectorAll('.pin').length", 1), 1);

  driver->press("Segnala");
  const auto [x, y] = element_centre("#target");
  driver->click(x, y);
  auto capture = next("capture");
  EXPECT_EQ(capture["rect"]["width"].get<double>() > 0, true) << "the overlay's own getBoundingClientRect";
  answer(capture, true, "capture-h");
  ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
  driver->type("Still works");
  driver->press("Salva la nota", "form");
  auto save = next("save");
  EXPECT_EQ(save["element"]["selector"], "#target");
  EXPECT_EQ(save["note"], "Still works");
  answer(save, true, Json{{"id", "tmp-h"}});
  EXPECT_EQ(driver->probe_until("r.querySelector('.toast').textContent", "Nota inviata a Quilo"),
            "Nota inviata a Quilo");
  // Neither the pick nor the press on the form's button was seen by the page, although the page
  // works against the overlay.
  EXPECT_EQ(page("siteEvents.click"), 0);

  // A modal dialog of the site: the form docks inside it and takes typing.
  page("HTMLDialogElement.prototype.showModal.call(document.getElementById('modal'))");
  report();
  const auto [dx, dy] = element_centre("#indialog");
  driver->click(dx, dy);
  answer(next("capture"), true, "capture-d");
  ASSERT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true), true);
  // A modal dialog makes everything outside it inert, so an overlay left at the root element could
  // take neither clicks nor typing. Being a child of the dialog is what keeps the form usable.
  EXPECT_EQ(page("document.querySelector('#modal > quilo-notes') !== null"), true);
  driver->type("In the dialog");
  ctrl_enter();
  save = next("save");
  EXPECT_EQ(save["note"], "In the dialog");
  // The flag covers dialogs as well as popovers: it is true for an element inside this modal.
  EXPECT_EQ(save["element"]["inPopover"], true);
  answer(save, true, Json{{"id", "tmp-d"}});
}

TEST_F(ReviewOverlay, TheAppNotAnsweringWithinThirtySeconds) {
  open("/site");
  // No answer to the capture: the form opens all the same, without pictures.
  driver->press("Segnala");
  const auto [x, y] = element_centre("#hello");
  driver->click(x, y);
  // The question is taken and deliberately left unanswered. It still has to be taken, or the
  // next("save") below would get this message instead.
  next("capture");
  // The limit of 40 s leaves ten beyond the overlay's own 30. The save below waits in the same
  // way, so this test takes about a minute.
  EXPECT_EQ(driver->probe_until("r.querySelector('form').matches(':popover-open')", true, 40s), true);
  driver->type("Nobody answers");
  ctrl_enter();
  auto save = next("save");
  EXPECT_EQ(save["capture"], nullptr);
  // No answer to the save: the form says so and keeps the words; a late answer changes nothing.
  EXPECT_EQ(driver->probe_until("r.querySelector('.error:not([hidden])')?.textContent ?? null",
                                "Nota non salvata: L'app non ha risposto.", 40s),
            "Nota non salvata: L'app non ha risposto.");
  EXPECT_EQ(driver->probe("r.querySelector('textarea').value"), "Nobody answers");
  answer(save, true, Json{{"id", "tmp-late"}});
  // The overlay has given up on that question, so the late success must not close the form: the
  // user has been told that the note was not saved and still has the words to send again.
  EXPECT_EQ(driver->probe("r.querySelector('form').matches(':popover-open')"), true);
}

TEST_F(ReviewOverlay, LocatesANoteForTheAppsScreenshot) {
  open("/site");
  const auto found =
      quilo(R"(__quilo.locate({kind: 'element', selector: '#bottom', tag: 'p', text: 'Bottom'}, true))");
  ASSERT_EQ(found["found"], true) << found.dump();
  EXPECT_GT(page("scrollY").get<double>(), 0) << "brought into view";
  // The reported scroll position and box are those after the scrolling, compared with the page's
  // own values. Positions from before it would frame the wrong part of the screenshot.
  EXPECT_EQ(found["scroll"]["y"], page("scrollY"));
  EXPECT_EQ(found["rect"]["y"], page("document.getElementById('bottom').getBoundingClientRect().y"));
  // The overlay stays out of the picture until the app calls restore(); it does not come back by
  // itself when locate() returns.
  EXPECT_EQ(driver->probe("r.querySelector('.layer').classList.contains('aside')"), true);
  quilo("__quilo.restore()");
  EXPECT_EQ(driver->probe("r.querySelector('.layer').classList.contains('aside')"), false);
  EXPECT_EQ(driver->probe_until("getComputedStyle(r.querySelector('.outline')).display", "none"), "none")
      << "the outline goes after a while";
  EXPECT_EQ(quilo("__quilo.locate({kind: 'element', selector: '#nowhere', tag: 'p'}, false)"),
            (Json{{"found", false}}));
  // A whole-page note has no box, only the scroll position it was written at. It is found by
  // scrolling back there, which the next line checks.
  EXPECT_EQ(quilo("__quilo.locate({kind: 'page', scrollY: 250}, false)")["rect"], nullptr);
  EXPECT_EQ(page("scrollY"), 250);
}

// The full set of options in one place. The other tests leave the language out and get Italian, so
// this is the one that shows the labels really depend on it.
const std::string english = R"({"lang":"en","accent":"#ff0000","ink":"#000000","admin":false})";

TEST_F(ReviewOverlay, EnglishAndTheAccent) {
  open("/site", Json::parse(english));
  EXPECT_EQ(text_of(".add").rfind("Report", 0), 0u);
  EXPECT_EQ(text_of(".notes").rfind("Notes", 0), 0u);
  // The browser reports computed colours in rgb form, so the configured #ff0000 reads back as
  // rgb(255, 0, 0).
  EXPECT_EQ(driver->probe("getComputedStyle(r.querySelector('.mark')).backgroundColor"), "rgb(255, 0, 0)");
}

}  // namespace
}  // namespace quilo::iterate

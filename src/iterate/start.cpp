/*
 * Opens and closes the review browser. start checks its arguments, closes the previous review,
 * frees the profile, launches the browser, swaps its first pages for a popup, prepares that page
 * and stores the session last. Browser events run through one PageEvents object, which the
 * session's callback keeps alive. close is the gentle way out, used for a replaced review and by
 * stop, while a start that fails halfway kills its browser.
 */
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/app_data.hpp"
#include "browser/discovery.hpp"
#include "browser/holders.hpp"
#include "browser/profile.hpp"
#include "common/quoted.hpp"
#include "browser/start.hpp"
#include "iterate/iterate.hpp"
#include "iterate/page_events.hpp"
#include "iterate/slot.hpp"
#include "iterate/web_url.hpp"

namespace quilo::iterate {

namespace {

using namespace std::chrono_literals;

constexpr int popup_width = 1440;
constexpr int popup_height = 900;
constexpr const char* review_world = "quilo-review";
// The filter in page_events.cpp compares with its own copy of this name; if the two differ, the
// overlay's calls no longer reach the front end.
constexpr const char* review_binding = "__quiloReview";

// Two starts at once would each launch a browser and the later one would
// orphan the other's: starts take turns.
std::mutex& start_turn() {
  static std::mutex turn;
  return turn;
}

// The id becomes a directory name, so dots and slashes must not get through: "../x" is refused.
// The explicit ranges keep the test independent of the locale.
bool site_id(std::string_view site) {
  return !site.empty() && site.size() <= 64 && std::all_of(site.begin(), site.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Ends the processes still holding the profile: TERM, up to 5 s, then KILL.
void free_profile(const std::filesystem::path& profile) {
  // The holders are handled one after another, 50 checks of 100 ms each, so three that ignore TERM
  // take about 15 seconds.
  for (const auto pid : browser::holders(profile)) {
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    bool ended = false;
    for (int check = 0; check < 50 && !ended; ++check) {
      ended = !browser::alive(pid);
      if (!ended) std::this_thread::sleep_for(100ms);
    }
    if (!ended) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
}

// The page-event handler of one review: failed requests become one synthetic
// event, other events pass through the forwarding filter.
struct PageEvents {
  shell::ValueChannel events;
  RequestTable requests;
  // Guards page_session, which open_popup sets while browser events may already be arriving.
  std::mutex page_mutex;
  std::string page_session;

  void handle(const Json& event) {
    // The request filter goes first because it must see network events to keep its table current,
    // even those that produce nothing.
    if (auto failure = failed_request(event, requests)) {
      events.send(*failure);
      return;
    }
    // The decision is made under the lock and the sending done after it, so a slow channel does
    // not hold up set_page.
    bool pass = false;
    {
      std::lock_guard lock(page_mutex);
      pass = forwarded(event, page_session);
    }
    if (pass) events.send(event);
  }
  void set_page(const std::string& id) {
    std::lock_guard lock(page_mutex);
    page_session = id;
  }
};

// An answer without a target list counts as no pages, so while polling for the popup it only means
// another try.
Result<std::vector<std::string>> pages(browser::Session& session) {
  auto answer = session.send("Target.getTargets", Json::object(), false);
  if (!answer) return fail(answer.error());
  if (!answer->is_object() || !answer->contains("targetInfos")) return std::vector<std::string>{};
  return page_targets((*answer)["targetInfos"]);
}

// Opens the review window as a popup of fixed size, moves the page calls to it
// and closes every page that was there before.
Result<void> open_popup(browser::Session& session, PageEvents& handler) {
  // Has to be read before the window opens: the popup is recognised as the page that is not in
  // this list.
  auto before = pages(session);
  if (!before) return fail(before.error());
  const std::string script =
      "void window.open('about:blank', '_blank', 'popup,width=" + std::to_string(popup_width) +
      ",height=" + std::to_string(popup_height) + "')";
  // The user gesture keeps the popup blocker from stopping the window. The script's "void" drops
  // the window object from the answer.
  if (auto opened =
          session.send("Runtime.evaluate", Json{{"expression", script}, {"userGesture", true}}, true);
      !opened) {
    return fail(opened.error());
  }
  std::optional<std::string> popup;
  // Up to 50 tries 100 ms apart, about 5 seconds plus the time of the calls.
  for (int poll = 0; poll < 50 && !popup; ++poll) {
    std::this_thread::sleep_for(100ms);
    auto now = pages(session);
    if (!now) return fail(now.error());
    for (const auto& id : *now) {
      // With A open before and A and B now, B is the popup.
      if (std::find(before->begin(), before->end(), id) == before->end()) {
        popup = id;
        break;
      }
    }
  }
  if (!popup) return fail("The browser didn't open the review's window.");

  // Flattened sessions share the one connection, with each message marked by its session id.
  auto attached = session.send("Target.attachToTarget", Json{{"flatten", true}, {"targetId", *popup}}, false);
  if (!attached) return fail(attached.error());
  std::string page;
  if (attached->is_object() && attached->contains("sessionId") && (*attached)["sessionId"].is_string()) {
    page = (*attached)["sessionId"].get<std::string>();
  }
  // The filter and the session must both know the new page before the old ones close: the detach
  // events that follow then carry a different id and are not forwarded.
  handler.set_page(page);
  session.use_page(page);
  // Done once the popup exists, so the browser is not left without a page. A page that refuses to
  // close does not fail the start.
  for (const auto& id : *before) (void)session.send("Target.closeTarget", Json{{"targetId", id}}, false);
  return {};
}

Result<void> prepare_page(browser::Session& session, const std::string& url, const std::string& overlay) {
  // Enabled before the navigation, so that events of the first load are reported too.
  for (const char* domain : {"Page.enable", "Runtime.enable", "Network.enable"}) {
    if (auto enabled = session.send(domain, Json::object(), true); !enabled) return fail(enabled.error());
  }
  // The binding exists only in the named world, where the overlay also runs, so the page's own
  // scripts do not see it.
  if (auto bound = session.send("Runtime.addBinding",
                                Json{{"executionContextName", review_world}, {"name", review_binding}}, true);
      !bound) {
    return fail(bound.error());
  }
  // Applies only to documents created from now on, hence before the navigation.
  if (auto added = session.send("Page.addScriptToEvaluateOnNewDocument",
                                Json{{"source", overlay}, {"worldName", review_world}}, true);
      !added) {
    return fail(added.error());
  }
  if (auto front = session.send("Page.bringToFront", Json::object(), true); !front)
    return fail(front.error());
  if (auto navigated = session.send("Page.navigate", Json{{"url", url}}, true); !navigated) {
    return fail(navigated.error());
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> profile_dir(const shell::ShellHandle& shell, std::string_view site) {
  // Refused before any path is built from it.
  if (!site_id(site)) return fail("Not a site id: " + quoted_literal(site));
  auto data = browser::app_data(shell);
  if (!data) return fail(data.error());
  return *data / "browser-profile-iterate" / std::string(site);
}

void close(browser::Session& session) {
  (void)session.send_within("Browser.close", Json::object(), false, 5s);
  // 20 checks 100 ms apart give the browser about 2 seconds to finish writing its profile and
  // exit. The kill is reached only if it has not.
  for (int check = 0; check < 20; ++check) {
    if (session.exited()) return;
    std::this_thread::sleep_for(100ms);
  }
  session.kill();
}

Result<void> start(const shell::ShellHandle& shell, const std::string& site, const std::string& url,
                   const std::string& overlay, shell::ValueChannel events) {
  // The checks down to the profile's creation leave the open review alone: a refused address or a
  // missing browser does not close it.
  if (auto allowed = web_url(url); !allowed) return fail(allowed.error());
  auto profile = profile_dir(shell, site);
  if (!profile) return fail(profile.error());
  auto found = browser::find();
  if (!found) return fail(browser::no_browser_text);
  if (auto created = browser::create_profile(*profile); !created) return fail(created.error());

  // Held until the function returns, so a second start finds this one's session already stored and
  // can close it.
  std::lock_guard turn(start_turn());
  // Closed before the launch, since it may be using the same profile, and a Chromium browser
  // started on a profile in use hands over to the running one.
  if (auto previous = take_session()) close(*previous);
  // Catches holders that the slot does not know of, such as a browser left from an earlier run.
  free_profile(*profile);

  // Shared with the callback, which captures it by value, so it lives on after this function
  // returns.
  auto handler = std::make_shared<PageEvents>();
  handler->events = std::move(events);
  auto session =
      browser::start(found->executable, *profile, [handler](const Json& event) { handler->handle(event); });
  if (!session) return fail(session.error());

  auto opened = open_popup(**session, *handler);
  // Skipped when the popup failed; either error ends in the branch below.
  if (opened) opened = prepare_page(**session, url, overlay);
  if (!opened) {
    (*session)->kill();
    return fail(opened.error());
  }
  // Stored only when the page is ready, so commands never meet a half-prepared review. After a
  // failed start the slot stays empty, because the previous review is already closed.
  store_session(std::move(*session));
  return {};
}

Result<void> stop() {
  // An empty slot is a success too, so stopping twice does no harm.
  if (auto session = take_session()) close(*session);
  return {};
}

}  // namespace quilo::iterate

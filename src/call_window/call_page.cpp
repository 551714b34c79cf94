/*
 * Runs a browser window over one debugging pipe, with work split between threads. The pipe's
 * reader hands browser events to on_event, a delivery thread sends queued messages to the page in
 * batches, and callers make blocking calls through session_. The reader serves both the events and
 * the pending table, so the event handler sends with post(), which waits for no reply. open()
 * starts the reader and the delivery thread before set_up() talks to the browser. However the
 * window ends, report_closed() is the one place that marks it closed and empties the queue.
 */
#include "call_window/call_page.hpp"

#include <algorithm>
#include <iostream>

#include "common/thread.hpp"
#include "shell/delivery_pace.hpp"

namespace quilo::call_window {

namespace {

constexpr const char* binding_name = "__quiloBinding";

// The two calls into the page. Data travels as arguments, never spliced into
// the code; each checks the origin itself, since a call can reach the page
// after it navigated away.
constexpr const char* settle_function =
    "function (answer) { if (location.origin !== 'https://call.quilo.invalid') return;"
    " window.__QUILO_CALL__.settle(answer); }";
// It answers the milliseconds the page spent, which size the next batches.
constexpr const char* dispatch_function =
    "function (batch) { if (location.origin !== 'https://call.quilo.invalid') return;"
    " const start = performance.now();"
    " for (const [id, value] of JSON.parse(batch)) window.__QUILO_IPC__.dispatch(id, value);"
    " return performance.now() - start; }";

// A value that is no object, a missing member and one of another kind all give an empty text, so
// the browser's JSON can be read without exceptions.
std::string text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Gives 0 where text_of gives an empty text; a fraction is cut, so 12.7 becomes 12.
int whole_of(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto found = object.find(key);
  return found != object.end() && found->is_number() ? found->get<int>() : 0;
}

}  // namespace

CallPage::CallPage(CallPageOptions options, browser::CallBrowser browser)
    : options_(std::move(options)),
      child_(std::move(browser.child)),
      pipe_(std::move(browser.pipe)),
      pending_(std::make_shared<browser::PendingTable>()) {
  // No page is known yet; set_up() names it with use_page() once it is attached. The session
  // shares pending_ with the reader started in open().
  session_ = std::make_unique<browser::Session>(pipe_, pending_, std::nullopt);
  // Filled in here so that later code can call log without testing it, unlike the other callbacks.
  if (!options_.log) options_.log = [](const std::string& line) { std::cerr << "quilo: " << line << '\n'; };
}

CallPage::~CallPage() {
  {
    // Set under the mutex: otherwise the delivery thread could find its condition false, miss the
    // notification and sleep on, and the join below would not return.
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_changed_.notify_all();
  destroy();  // a delivery waiting for the browser is released by its end
  if (deliveries_.joinable()) deliveries_.join();
}

Result<std::shared_ptr<CallPage>> CallPage::open(CallPageOptions options) {
  auto browser = browser::launch_call_browser(options.plan);
  if (!browser) return fail(browser.error());
  // The constructor is private, out of reach of make_shared.
  std::shared_ptr<CallPage> page(new CallPage(std::move(options), std::move(*browser)));
  // A strong reference in the callback would let the reader keep the page, and with it the
  // browser, alive. With a weak one, events that arrive after the last owner has gone are dropped.
  std::weak_ptr<CallPage> weak = page;
  // Must run before set_up(), whose calls wait for replies that this reader takes from the pipe.
  page->pipe_->start_reader(page->pending_, [weak](const Json& event) {
    if (auto self = weak.lock()) self->on_event(event);
  });
  // The thread holds no reference: the destructor stops and joins it.
  auto started = start_joinable("quilo-call-send", [raw = page.get()] { raw->run_deliveries(); });
  if (!started) {
    page->destroy();
    return fail(started.error());
  }
  page->deliveries_ = std::move(*started);
  // destroy() reports the close, so after a failed set-up on_closed is called before open()
  // returns the error.
  if (auto ready = page->set_up(); !ready) {
    page->destroy();
    return fail(ready.error());
  }
  return page;
}

// Finds and attaches the page, prepares it, then navigates. Commands to Target and Browser pass
// false to send(), those to Page, Runtime and Fetch pass true and need the page named by
// use_page() first. Runtime is enabled before the navigation so that the new page's contexts are
// reported to on_event.
Result<void> CallPage::set_up() {
  auto& session = *session_;
  auto targets = session.send("Target.getTargets", Json::object(), false);
  if (!targets) return fail(targets.error());
  for (const auto& info : targets->value("targetInfos", Json::array())) {
    if (text_of(info, "type") == "page") {
      target_ = text_of(info, "targetId");
      break;
    }
  }
  auto attached =
      session.send("Target.attachToTarget", Json{{"flatten", true}, {"targetId", target_}}, false);
  if (!attached) return fail(attached.error());
  // Kept here as well as in the session, because post() writes it into its messages itself and
  // on_event compares it when a target detaches.
  page_session_ = text_of(*attached, "sessionId");
  session.use_page(page_session_);

  for (const char* domain : {"Page.enable", "Runtime.enable"}) {
    if (auto enabled = session.send(domain, Json::object(), true); !enabled) return fail(enabled.error());
  }
  auto tree = session.send("Page.getFrameTree", Json::object(), true);
  if (!tree) return fail(tree.error());
  // Needed before the first request is paused: answer_request() uses this id to tell the top
  // frame's documents from those of inner frames.
  contexts_.set_top_frame(
      text_of(tree->value("frameTree", Json::object()).value("frame", Json::object()), "id"));

  // The pattern "*" pauses every request of the page, and each one then waits until on_event
  // answers it.
  const Json steps[] = {
      Json{{"method", "Fetch.enable"}, {"params", {{"patterns", Json::array({{{"urlPattern", "*"}}})}}}},
      Json{{"method", "Runtime.addBinding"}, {"params", {{"name", binding_name}}}},
      Json{{"method", "Page.addScriptToEvaluateOnNewDocument"},
           {"params", {{"source", options_.bridge_script}}}},
  };
  // A failure here ends the set-up, while the results of the permission commands further down are
  // ignored.
  for (const auto& step : steps) {
    if (auto done = session.send(step["method"].get<std::string>(), step["params"], true); !done)
      return fail(done.error());
  }
  // The app's own page uses the camera, microphone and clipboard, as in the webview.
  (void)session.send(
      "Browser.grantPermissions",
      Json{
          {"origin", browser::call_origin},
          {"permissions", {"audioCapture", "videoCapture", "clipboardReadWrite", "clipboardSanitizedWrite"}}},
      false);
  // The call server may be on this computer or on the office network, as a
  // test run's stand-in is: the browser refuses a page's socket to such an
  // address unless the page's origin may reach it. Where the page may connect
  // at all is still only what its connect-src names.
  for (const char* space : {"loopback-network", "local-network"}) {
    (void)session.send(
        "Browser.setPermission",
        Json{{"origin", browser::call_origin}, {"permission", {{"name", space}}}, {"setting", "granted"}},
        false);
  }
  // The page's own request is paused and answered through on_event while this thread waits for the
  // reply, so the handler must not wait for this thread.
  auto navigated =
      session.send("Page.navigate", Json{{"url", std::string(browser::call_origin) + options_.path}}, true);
  if (!navigated) return fail(navigated.error());
  (void)set_bounds(980, 660, true);
  (void)focus();
  return {};
}

// Writes to the pipe directly, past session_, so that it can be used on the reader's thread, where
// waiting for a reply would stop the reading that brings it. The session id is therefore added by
// hand.
void CallPage::post(std::string method, Json params) {
  Json message{{"id", next_post_.fetch_add(1)}, {"method", std::move(method)}, {"params", std::move(params)}};
  if (!page_session_.empty()) message["sessionId"] = page_session_;
  (void)pipe_->queue(message.dump());  // its answer is dropped; a closed pipe drops it too
}

void CallPage::on_event(const Json& event) {
  const std::string method = text_of(event, "method");
  const Json params = event.is_object() ? event.value("params", Json::object()) : Json::object();
  // A detach counts only for the session attached in set_up(); that of another target is left
  // alone.
  if (method == "closed" || method == "Inspector.detached" ||
      (method == "Target.detachedFromTarget" && text_of(params, "sessionId") == page_session_)) {
    report_closed();
    return;
  }
  if (method == "Fetch.requestPaused") {
    // `serve` runs right here, so a slow one holds up the events that follow.
    Answer answer = answer_request(params, contexts_frame(), options_.serve, app_context::csp_directives);
    post(std::move(answer.method), std::move(answer.params));
    return;
  }
  if (method == "Runtime.executionContextCreated") {
    contexts_.created(params.value("context", Json()));
    return;
  }
  if (method == "Runtime.executionContextDestroyed") {
    if (auto id = params.find("executionContextId"); id != params.end() && id->is_number_integer())
      contexts_.destroyed(id->get<std::int64_t>());
    return;
  }
  if (method == "Runtime.executionContextsCleared") {
    contexts_.cleared();
    return;
  }
  if (method == "Page.javascriptDialogOpening") {
    // Only the close request: the page has no other dialogs to answer.
    post("Page.handleJavaScriptDialog", Json{{"accept", false}});
    // The dialog was dismissed with accept false, which for "beforeunload" means the page stays.
    // The callback only passes the wish on; the window ends later, for instance through destroy().
    if (text_of(params, "type") == "beforeunload" && options_.on_close_requested)
      options_.on_close_requested();
    return;
  }
  if (method == "Runtime.bindingCalled" && text_of(params, "name") == binding_name) {
    std::int64_t context = 0;
    if (auto id = params.find("executionContextId"); id != params.end() && id->is_number_integer())
      context = id->get<std::int64_t>();
    // Checked before the payload is read: a message from a refused context is logged, but neither
    // parsed nor answered.
    if (auto checked = contexts_.check(context); !checked) {
      options_.log(checked.error());
      return;
    }
    auto read = read_binding_call(text_of(params, "payload"));
    if (auto* refusal = std::get_if<BindingRefusal>(&read)) {
      if (refusal->id) {
        answer(context, error_answer(*refusal->id, refusal->text));
      } else {
        options_.log(refusal->text);
      }
      return;
    }
    // The shared pointer keeps the page alive until the dispatcher has given its answer, which may
    // be long after this event.
    if (options_.dispatch)
      options_.dispatch(std::move(std::get<BindingCall>(read)), context, shared_from_this());
  }
}

std::string CallPage::contexts_frame() const { return contexts_.top_frame(); }

// If the context has gone by the time the answer arrives, the browser replies with an error, which
// is dropped like other replies to post().
void CallPage::answer(std::int64_t context, const Json& answer) {
  post("Runtime.callFunctionOn", Json{{"arguments", Json::array({{{"value", answer}}})},
                                      {"executionContextId", context},
                                      {"functionDeclaration", settle_function}});
}

void CallPage::deliver(std::uint32_t id, std::string json_text) {
  {
    std::lock_guard lock(queue_mutex_);
    // report_closed() sets closed_ before it takes this mutex to clear the queue. A message is
    // therefore either refused here or queued early enough to be cleared there, and none is left
    // behind.
    if (stopping_ || closed_.load()) return;
    queue_.push_back({id, std::move(json_text)});
  }
  queue_changed_.notify_all();
}

// One batch at a time, each sent once the page has run the previous one and
// sized by the time the page took on the last ones, so a stream leaves the
// page time to draw (the webview's deliveries are paced the same way).
void CallPage::run_deliveries() {
  shell::DeliveryPace pace;
  for (;;) {
    std::string batch = "[";
    {
      std::unique_lock lock(queue_mutex_);
      queue_changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Stopping wins over a filled queue: messages still waiting are dropped.
      if (stopping_) return;
      // Size 1 means only the opening bracket is there. With a budget of 100, a 60-character text
      // under id 7 brings the batch to 65; a 40-character text would then make 105 and waits for
      // the next batch. The id and brackets of the message being tested are not counted, so a
      // batch can end slightly over the budget.
      const std::size_t budget = pace.budget();
      // A message larger than the budget still goes, alone.
      while (!queue_.empty() &&
             (batch.size() == 1 || batch.size() + queue_.front().json_text.size() <= budget)) {
        if (batch.size() > 1) batch += ',';
        batch += '[' + std::to_string(queue_.front().id) + ',' + queue_.front().json_text + ']';
        queue_.pop_front();
      }
    }
    batch += ']';
    // The mutex is free again by now, so deliver() and report_closed() need not wait while the
    // page works through the batch.
    auto context = contexts_.top_context();
    if (!context) continue;  // no call page shown: its callbacks are gone with it
    auto ran = session_->send("Runtime.callFunctionOn",
                              Json{{"arguments", Json::array({{{"value", batch}}})},
                                   {"executionContextId", *context},
                                   {"functionDeclaration", dispatch_function}},
                              true);
    // A failed batch is not put back; its messages are lost and the loop goes on with the next
    // ones.
    if (!ran) continue;
    // There is no number when the page has left the origin or a callback threw, and the pace then
    // stays as it was. Otherwise 2.5 ms are passed on as 2500 microseconds.
    const Json spent = ran->value("result", Json::object()).value("value", Json());
    if (spent.is_number())
      pace.delivered(batch.size(),
                     std::chrono::microseconds(static_cast<long long>(spent.get<double>() * 1000)));
  }
}

Result<void> CallPage::focus() {
  if (auto done = session_->send("Target.activateTarget", Json{{"targetId", target_}}, false); !done)
    return fail(done.error());
  if (auto done = session_->send("Page.bringToFront", Json::object(), true); !done) return fail(done.error());
  return {};
}

// Asked anew for each operation, not stored. The reply carries both the id that set_window() needs
// and the bounds that window_place() reads.
Result<Json> CallPage::window_for_target() {
  return session_->send("Browser.getWindowForTarget", Json{{"targetId", target_}}, false);
}

Result<void> CallPage::set_window(const Json& bounds) {
  auto window = window_for_target();
  if (!window) return fail(window.error());
  auto set = session_->send("Browser.setWindowBounds",
                            Json{{"bounds", bounds}, {"windowId", whole_of(*window, "windowId")}}, false);
  if (!set) return fail(set.error());
  return {};
}

// Returning by value brings arrays back as JSON instead of a reference to an object in the page.
// An expression without a value gives null rather than an error, so callers check the shape of
// what they get.
Result<Json> CallPage::evaluate(const std::string& expression) {
  auto done =
      session_->send("Runtime.evaluate", Json{{"expression", expression}, {"returnByValue", true}}, true);
  if (!done) return fail(done.error());
  return done->value("result", Json::object()).value("value", Json());
}

Result<void> CallPage::set_bounds(int width, int height, bool centre) {
  // The protocol takes a size or place only together with the normal state.
  Json bounds{{"height", height}, {"width", width}, {"windowState", "normal"}};
  if (centre) {
    // The work area as the page sees it: [left, top, width, height].
    auto screen = evaluate("[screen.availLeft, screen.availTop, screen.availWidth, screen.availHeight]");
    // If the page cannot tell its work area, the size is still set and only the place is left out.
    if (screen && screen->is_array() && screen->size() == 4 &&
        std::all_of(screen->begin(), screen->end(), [](const Json& n) { return n.is_number(); })) {
      const Json& area = *screen;
      // In a work area of [0, 25, 1920, 1055], a 980 by 660 window gets left 470 and top 25 + 197
      // = 222. The max keeps a window larger than the area at its left or top edge instead of
      // beyond it.
      bounds["left"] = area[0].get<int>() + std::max(0, (area[2].get<int>() - width) / 2);
      bounds["top"] = area[1].get<int>() + std::max(0, (area[3].get<int>() - height) / 2);
    }
  }
  return set_window(bounds);
}

// Goes through set_bounds(), so a maximized or full-screen window also returns to the normal
// state.
Result<void> CallPage::centre() {
  auto place = window_place();
  if (!place) return fail(place.error());
  return set_bounds(place->width, place->height, true);
}

// Sends the state alone, since full screen cannot be combined with a size.
Result<void> CallPage::set_fullscreen(bool on) {
  return set_window(Json{{"windowState", on ? "fullscreen" : "normal"}});
}

Result<CallPage::WindowPlace> CallPage::window_place() {
  auto window = window_for_target();
  if (!window) return fail(window.error());
  const Json bounds = window->value("bounds", Json::object());
  WindowPlace place;
  place.left = whole_of(bounds, "left");
  place.top = whole_of(bounds, "top");
  place.width = whole_of(bounds, "width");
  place.height = whole_of(bounds, "height");
  place.state = text_of(bounds, "windowState");
  return place;
}

Result<CallPage::PageView> CallPage::page_view() {
  // One expression for all five values, so they describe the same moment.
  auto seen = evaluate("[document.title, document.hasFocus(), innerWidth, innerHeight, devicePixelRatio]");
  if (!seen) return fail(seen.error());
  const Json& values = *seen;
  // Checked first because get() throws on a value of the wrong kind.
  if (!values.is_array() || values.size() != 5 || !values[0].is_string() || !values[1].is_boolean() ||
      !values[2].is_number() || !values[3].is_number() || !values[4].is_number()) {
    return fail("the call page did not tell its window's state");
  }
  PageView view;
  view.title = values[0].get<std::string>();
  view.focused = values[1].get<bool>();
  view.width = values[2].get<int>();
  view.height = values[3].get<int>();
  view.scale = values[4].get<double>();
  return view;
}

void CallPage::report_closed() {
  // The reader's thread and a caller of destroy() can both get here; the exchange lets only the
  // first one go on.
  if (closed_.exchange(true)) return;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.clear();
  }
  // Called with the mutex released, so the callback may call deliver() without locking itself out.
  if (options_.on_closed) options_.on_closed();
}

// Can be called repeatedly and from several threads: the mutex lets one caller kill and wait, and
// later ones find the child reaped and skip both. That matters because the system may give a
// reaped process's id to another one.
void CallPage::destroy() {
  {
    std::lock_guard lock(child_mutex_);
    if (!child_.reaped()) {
      child_.kill_group();
      (void)child_.wait();
    }
  }
  report_closed();
}

}  // namespace quilo::call_window

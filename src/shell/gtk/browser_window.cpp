/*
 * Hosts a window whose page runs in an external browser process, behind the same shell interface
 * as the webview windows. What comes from the page (a binding call, a close request, its end)
 * arrives through callbacks that hold the window weakly, and is handled on the main loop. What
 * goes to the page first fetches it through live_page(), and the round trips there go to a
 * blocking worker. open() builds the window, then take_place() registers it and runs the calls the
 * page sent meanwhile. Cleanup happens once, in closed(), whichever side ended the window.
 */
#include "shell/gtk/browser_window.hpp"

#include <gdk/gdk.h>
#include <unistd.h>

#include <iostream>

#include "browser/call_browser.hpp"
#include "call_window/binding_call.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/window_channels.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/runtime.hpp"

namespace quilo::shell::gtk {

namespace {

std::string gone_text(const std::string& label) { return "window \"" + label + "\" is gone"; }

// The answering side of one binding call. Settles once, as the app scheme's
// replies do: a reply released without an answer rejects the page's call.
class BindingReply : public CommandReply {
 public:
  BindingReply(std::weak_ptr<call_window::CallPage> page, std::int64_t context, std::uint64_t id,
               std::string name)
      : page_(std::move(page)), context_(context), id_(id), name_(std::move(name)) {}
  // After an answer settled_ is already set, so this error goes nowhere; it reaches the page only
  // when every holder let go of the reply unanswered.
  ~BindingReply() override { error("command " + name_ + " ended without an answer"); }

  void json(std::string json_text) override { settle(call_window::json_answer(id_, std::move(json_text))); }
  void bytes(Bytes body) override { settle(call_window::bytes_answer(id_, body)); }
  void error(std::string text) override { settle(call_window::error_answer(id_, std::move(text))); }

 private:
  void settle(const Json& answer) {
    // Test and set in one step, so of two threads answering together one gets through. After
    // json(), a later error() is dropped without a word.
    if (settled_.exchange(true)) return;
    if (auto page = page_.lock()) page->answer(context_, answer);
  }

  std::weak_ptr<call_window::CallPage> page_;
  std::int64_t context_;
  std::uint64_t id_;
  std::string name_;
  std::atomic<bool> settled_{false};
};

}  // namespace

Result<std::shared_ptr<BrowserWindow>> BrowserWindow::open(WindowFactory& factory,
                                                           const BrowserWindowConfig& config) {
  // Needs a shared owner from the start, as weak_from_this() is used later. The callbacks get the
  // weak pointer: a strong one kept by the page would tie window and page into a cycle.
  auto window = std::make_shared<BrowserWindow>(factory, config.label);
  std::weak_ptr<BrowserWindow> weak = window;

  call_window::CallPageOptions options;
  options.plan.executable = config.executable;
  options.plan.app_data = factory.shell.folders().app_data;
  // The class GDK uses for this process, or the product name when GDK has none set.
  const char* program_class = gdk_get_program_class();
  options.plan.window_class = program_class != nullptr ? program_class : factory.shell.context().product_name;
  options.plan.as_root = ::geteuid() == 0;
  options.plan.extra = config.extra_args;
  options.serve = factory.shell.context().assets.serve;
  options.bridge_script = std::string(factory.shell.context().assets.call_bridge_script);
  options.path = config.path;
  // The page comes along with each call instead of being read from page_, which stays empty until
  // CallPage::open has returned.
  options.dispatch = [weak](call_window::BindingCall call, std::int64_t context,
                            std::shared_ptr<call_window::CallPage> page) {
    if (auto self = weak.lock()) self->dispatch(std::move(call), context, page);
  };
  options.on_close_requested = [weak] {
    if (auto self = weak.lock()) self->close_requested();
  };
  options.on_closed = [weak] {
    if (auto self = weak.lock()) self->closed();
  };
  options.log = [](const std::string& line) { std::cerr << "quilo: call window: " << line << '\n'; };

  auto page = call_window::CallPage::open(std::move(options));
  if (!page) return fail(page.error());
  {
    // The callbacks are already live here: a close request on the main loop may read page_ while
    // this thread sets it.
    std::lock_guard lock(window->page_mutex_);
    window->page_ = std::move(*page);
  }
  return window;
}

pid_t BrowserWindow::browser_pid() const {
  std::lock_guard lock(page_mutex_);
  // Does not ask alive(), unlike live_page(), so the id can still be read after the window has
  // closed. 0 means no page was set.
  return page_ ? page_->browser_pid() : 0;
}

std::shared_ptr<call_window::CallPage> BrowserWindow::call_page() const { return live_page(); }

// Commands run on the main loop, as the app scheme's do, with the call
// window's label: the plug-ins' capability check applies to them unchanged.
void BrowserWindow::dispatch(call_window::BindingCall call, std::int64_t context,
                             const std::shared_ptr<call_window::CallPage>& page) {
  // Copies call.name, so it must come before the move of the name into the command below.
  auto reply = std::make_shared<BindingReply>(page, context, call.id, call.name);
  CommandCall command{std::move(call.name),
                      std::move(call.payload),
                      std::move(call.headers),
                      reply,
                      std::make_shared<WindowChannels>(weak_from_this(), document()),
                      label_,
                      std::move(call.repeated)};
  post_to_main([weak = weak_from_this(), command = std::move(command)]() mutable {
    auto self = weak.lock();
    if (!self || !self->alive()) return;  // the reply rejects the call as it goes
    // registered_ and early_ have no lock because they are touched on the main loop alone; keep
    // any new use there too.
    if (!self->registered_) {
      self->early_.push_back(std::move(command));
      return;
    }
    self->run(std::move(command));
  });
}

void BrowserWindow::run(CommandCall command) {
  auto& shell = factory_.shell;
  if (command.name.starts_with("plugin:")) {
    route_plugin_call(std::move(command), shell, true);
    return;
  }
  // Name and reply are kept aside because the command is moved into the handler, and both are
  // needed if it turns the call down.
  const std::string name = command.name;
  auto reply = command.reply;
  if (!shell.commands() || !shell.commands()(std::move(command), shell)) {
    reply->error("Command " + name + " not found");
  }
}

void BrowserWindow::take_place() {
  // On refusal, clearing early_ releases the queued replies, which rejects their calls while the
  // page still exists to hear it. registered_ stays false, so closed() will not call the destroyed
  // hook.
  if (auto added = factory_.shell.add_window(shared_from_this()); !added) {
    early_.clear();
    (void)destroy();
    return;
  }
  registered_ = true;
  // Walked from a local, so nothing a command sets off, such as closed() clearing early_, can
  // change the vector under the loop.
  auto early = std::move(early_);
  early_.clear();
  for (auto& command : early) {
    if (!alive()) break;
    run(std::move(command));
  }
}

void BrowserWindow::queue_message(std::uint32_t id, std::string json_text, std::uint64_t) {
  if (auto page = live_page()) page->deliver(id, std::move(json_text));
}

// `done` runs on the caller's thread when the window is gone and on a worker thread otherwise, so
// it must cope with both.
void BrowserWindow::read_window(std::function<void(Result<WindowFacts>)> done) {
  auto page = live_page();
  if (!page) return done(fail(gone_text(label_)));
  // Round trips to the browser: kept off the main loop.
  Runtime::get().spawn_blocking([page, done = std::move(done)] {
    auto place = page->window_place();
    if (!place) return done(fail(place.error()));
    auto view = page->page_view();
    if (!view) return done(fail(view.error()));
    WindowFacts facts;  // shown and resizable while it exists, as the browser's windows are
    facts.title = view->title;
    facts.focused = view->focused;
    // The browser gives one state at a time: a fullscreen window answers false for maximized.
    facts.maximized = place->state == "maximized";
    facts.fullscreen = place->state == "fullscreen";
    facts.inner_width = view->width;
    facts.inner_height = view->height;
    facts.outer_width = place->width;
    facts.outer_height = place->height;
    facts.scale_factor = view->scale;
    done(std::move(facts));
  });
}

void BrowserWindow::change_window(const WindowChange& change, std::function<void(Result<void>)> done) {
  auto page = live_page();
  if (!page) return done(fail(gone_text(label_)));
  using Kind = WindowChange::Kind;
  // What the browser's windows always are.
  if (change.kind == Kind::resizable) {
    // Asking for what already holds succeeds without a round trip: resizable true is fine, false
    // is refused.
    if (change.on) return done({});
    return done(fail("The call window in the browser cannot be made fixed in size."));
  }
  if (change.kind == Kind::always_on_top) {
    if (!change.on) return done({});
    return done(fail("The call window in the browser cannot stay on top of other windows."));
  }
  Runtime::get().spawn_blocking([page, change, done = std::move(done)] {
    switch (change.kind) {
      case Kind::center:
        return done(page->centre());
      case Kind::size:
        return done(page->set_bounds(change.width, change.height, false));
      case Kind::fullscreen:
        return done(page->set_fullscreen(change.on));
      default:
        return done(fail("unknown window change"));
    }
  });
}

// The returned pointer keeps the page object alive after the lock is released, so callers never
// hold page_mutex_ during a round trip.
std::shared_ptr<call_window::CallPage> BrowserWindow::live_page() const {
  std::lock_guard lock(page_mutex_);
  return alive() ? page_ : nullptr;
}

// Success means the request was handed to a worker; whether the browser took the focus is not
// reported.
Result<void> BrowserWindow::set_focus() {
  auto page = live_page();
  if (!page) return fail(gone_text(label_));
  // A round trip to the browser: kept off the main loop.
  Runtime::get().spawn_blocking([page] { (void)page->focus(); });
  return {};
}

Result<void> BrowserWindow::close() {
  if (!alive()) return fail(gone_text(label_));
  post_to_main([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->close_requested();
  });
  return {};
}

// alive_ is left alone here; closed() clears it.
Result<void> BrowserWindow::destroy() {
  auto page = live_page();
  if (!page) return fail(gone_text(label_));
  // Ending the browser's group reports the window closed.
  page->destroy();
  return {};
}

// From the browser's close dialog or a close command: the same request as a
// webview window's close button, so the page decides.
void BrowserWindow::close_requested() {
  if (!on_main_thread()) {
    post_to_main([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->close_requested();
    });
    return;
  }
  if (!alive()) return;
  const auto& hooks = factory_.hooks;
  // A hook that returns true has taken the request over and the window stays. With no hook, or
  // false, it is destroyed now.
  if (hooks.close_requested && hooks.close_requested(*this)) return;
  (void)destroy();
}

void BrowserWindow::closed() {
  post_to_main([weak = weak_from_this()] {
    auto self = weak.lock();
    // The exchange lets one report through, however many arrive. `self` keeps the window alive
    // until the hook below has returned, even if the shell drops its own pointer.
    if (!self || !self->alive_.exchange(false)) return;
    auto& factory = self->factory_;
    self->early_.clear();
    factory.shell.remove_window(*self);
    if (self->registered_ && factory.hooks.destroyed) factory.hooks.destroyed(*self);
  });
}

}  // namespace quilo::shell::gtk

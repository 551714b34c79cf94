/*
 * Assembles and runs the GTK application. Builder gathers handlers and plug-ins in a State;
 * build() checks the preconditions, runs the plug-in initialisers and moves the State into a
 * GtkApp. Within run(), "startup" prepares the web context and window factory, and the first
 * "command-line" then creates the main window and calls the setup routine. Exit requests pass
 * through exit_requested(), where the loop handler may hold them; finish() does the actual exit
 * once, and the web context is dropped after the loop has ended.
 */
#include "shell/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "common/failure.hpp"
#include "common/startup_marks.hpp"
#include "shell/gtk/app_window.hpp"
#include "shell/gtk/compat.hpp"
#include "shell/gtk/core_plugins.hpp"
#include "shell/gtk/deep_link.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/ipc_request.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/schemes.hpp"
#include "shell/gtk/test_trust.hpp"
#include "shell/gtk/window_state.hpp"

namespace quilo::shell {

namespace {

using gtk::GRef;
using gtk::GtkShell;

// Skips argv[0], the program name: an argc of 3 gives two arguments.
std::vector<std::string> arguments_of(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace

// Filled by the Builder's setters and handed over whole to GtkApp by build(), so the handlers live
// as long as the application object.
struct Builder::State {
  std::shared_ptr<GtkShell> shell = std::make_shared<GtkShell>();
  SecondLaunchHandler second_launch;
  CommandHandler commands;
  std::vector<std::pair<std::string, PluginInit>> plugins;
  std::function<bool(std::string_view)> remember;
  SetupRoutine setup;
  WindowEventHandler window_events;
  bool automation = false;
};

namespace {

class GtkApp;
// Set by run() and cleared by the destructor. exit_now() and request_exit() read it inside tasks
// posted to the main thread, and do nothing while it is null.
GtkApp* running_app = nullptr;

class GtkApp : public Application {
 public:
  GtkApp(std::unique_ptr<Builder::State> state, AppContext context, int argc, char** argv)
      : state_(std::move(state)), context_(std::move(context)), argc_(argc), argv_(argv) {}

  ~GtkApp() override {
    if (running_app == this) running_app = nullptr;
    gtk::set_running_window_factory(nullptr);
    // Tasks on the runtime's pools hold the shell by reference and may still
    // be running while the process ends: the shell lives as long as it does.
    static auto* kept = new std::vector<std::shared_ptr<GtkShell>>();
    // The vector itself is never deleted, so static destruction at process end does not release
    // the shells either.
    kept->push_back(state_->shell);
  }

  ShellHandle& handle() override { return *state_->shell; }

  int run(LoopEventHandler on_loop_event) override {
    on_loop_event_ = std::move(on_loop_event);
    bind_main_thread();
    running_app = this;
    // With this flag GApplication passes the command line of a later launch to the instance
    // already running, so command_line() serves both the first launch and later ones.
    application_ = GRef<GtkApplication>::adopt(
        gtk_application_new(context_.bundle_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(application_.get(), "startup",
                     G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<GtkApp*>(self)->startup(); }),
                     this);
    g_signal_connect(application_.get(), "command-line",
                     G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) -> int {
                       return static_cast<GtkApp*>(self)->command_line(line);
                     }),
                     this);
    const int status = g_application_run(G_APPLICATION(application_.get()), argc_, argv_);
    shut_down_web_context();
    // The loop's own status comes from command_line(), which has usually returned 0 long before
    // the exit. A status given to finish() would be lost without this: after request_exit(3),
    // run() returns 3.
    return exit_status_ != 0 ? exit_status_ : status;
  }

  // The final exit, without a request (the process plug-in's exit).
  void exit_without_request(int status) { finish(status); }

  // The exit request: Ctrl+Q, a signal, the last window closing, request_exit().
  void exit_requested(int status) {
    // Destroying the windows in finish() leads back here through their handlers; the exit under
    // way must not be asked about again.
    if (exiting_) return;
    LoopEvent event(LoopEvent::Kind::exit_requested);
    if (on_loop_event_) on_loop_event_(*state_->shell, event);
    // A held request leaves exiting_ false, so a later request asks the handler afresh.
    if (event.held()) return;
    finish(status);
  }

 private:
  void startup() {
    startup_mark("startup");
    // The app's windows are light whatever the desktop prefers.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    web_context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(
        GRef<WebKitWebsiteDataManager>::adopt(
            gtk::compat::data_manager((state_->shell->folders().app_data / "webview").c_str(),
                                      (state_->shell->folders().app_cache / "webview").c_str()))
            .get()));
    gtk::register_app_schemes(web_context_.get(), *state_->shell, state_->commands);
    gtk::trust_test_server(web_context_.get());
    scripts_ = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    const char* allow[] = {"quilo://localhost/*", nullptr};
    for (auto source : {context_.assets.bridge_script, context_.assets.opener_script}) {
      if (source.empty()) continue;
      const std::string text(source);
      gtk::Owned<WebKitUserScript, webkit_user_script_unref> script(
          webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
      webkit_user_content_manager_add_script(scripts_.get(), script.get());
    }
    if (state_->automation) enable_automation();

    window_state_ = std::make_unique<gtk::WindowStateStore>(
        state_->shell->folders().app_config / gtk::window_state_file, state_->remember);
    // The factory only borrows the application, context, scripts and state store. They belong to
    // this object and have to outlive it, which is why shut_down_web_context() resets the factory
    // first.
    factory_ = std::make_unique<gtk::WindowFactory>(gtk::WindowFactory{
        *state_->shell, application_.get(), web_context_.get(), scripts_.get(), window_state_.get(),
        gtk::WindowHooks{[this](gtk::PageWindow& window) { return close_requested(window); },
                         [this](gtk::PageWindow& window) { destroyed(window); },
                         [this](gtk::PageWindow& window, WindowEventKind kind) {
                           if (state_->window_events) state_->window_events(*state_->shell, window, kind);
                         }},
        state_->automation});
    gtk::set_running_window_factory(factory_.get());

    auto quit = GRef<GSimpleAction>::adopt(g_simple_action_new("quit", nullptr));
    g_signal_connect(quit.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                       static_cast<GtkApp*>(self)->exit_requested(0);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(quit.get()));
    const char* quit_keys[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(application_.get(), "app.quit", quit_keys);
    // GLib runs these callbacks from the main loop, not inside the signal handler, so they may
    // call GTK and the application's handlers.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      g_unix_signal_add(
          signal,
          +[](gpointer self) -> gboolean {
            static_cast<GtkApp*>(self)->exit_requested(0);
            // The source stays installed, so if the first SIGTERM's exit is held, a second one can
            // ask again.
            return G_SOURCE_CONTINUE;
          },
          this);
    }
    // Windows come and go; the application lives until the exit says so.
    g_application_hold(G_APPLICATION(application_.get()));
  }

  void enable_automation() {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       static_cast<GtkApp*>(self)->automation_started(session);
                     }),
                     this);
  }

  void automation_started(WebKitAutomationSession* session) {
    gtk::Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), context_.product_name.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    // The session is given the main window's existing view instead of a new one, or null if that
    // window is not found.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       auto main = static_cast<GtkApp*>(self)->state_->shell->find_webview(
                           static_cast<GtkApp*>(self)->context_.main_window.label);
                       return main ? main->web_view() : nullptr;
                     }),
                     this);
  }

  int command_line(GApplicationCommandLine* line) {
    int argc = 0;
    gtk::GStrvPtr argv(g_application_command_line_get_arguments(line, &argc));
    const std::vector<std::string> args = arguments_of(argc, argv.get());
    // A later launch only notifies this instance: its arguments and working directory are passed
    // on, and no second main window is made.
    if (g_application_command_line_get_is_remote(line)) {
      second_launch(args, g_application_command_line_get_cwd(line));
      return 0;
    }
    if (started_) return 0;
    started_ = true;
    // The links this launch was started with reach the core plug-ins before the main window and
    // its page exist.
    gtk::register_core_plugins(gtk::scheme_urls(args, context_.deep_link_schemes));
    auto main = gtk::create_app_window(*factory_, context_.main_window);
    startup_mark("window shown");
    // finish() is needed on this path too: it releases the hold taken in startup(), without which
    // the loop would go on with no window.
    if (!main) {
      std::cerr << "error while building the Quilo app: " << main.error() << '\n';
      exit_status_ = 1;
      finish(1);
      return 1;
    }
    // Runs after the main window is registered, so the routine can find it through the shell. A
    // failure ends the run with status 101.
    if (state_->setup) {
      if (auto ready = state_->setup(*state_->shell, context_); !ready) {
        const std::string message = "Failed to setup app: " + ready.error();
        record_failure(message, "setup");
        std::cerr << message << '\n';
        exit_status_ = 101;
        finish(101);
        return 101;
      }
    }
    startup_mark("setup done");
    // The first turn of the main loop.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer) -> gboolean {
          startup_mark("loop");
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    return 0;
  }

  void second_launch(const std::vector<std::string>& args, const char* cwd) {
    auto urls = gtk::scheme_urls(args, context_.deep_link_schemes);
    // Links are emitted before the handler runs, and the handler still receives the full argument
    // list, links included.
    if (!urls.empty()) state_->shell->emit(gtk::deep_link_event, Json(urls));
    if (state_->second_launch) state_->second_launch(*state_->shell, args, cwd != nullptr ? cwd : "");
  }

  // True keeps the window: its page decides (and destroys the window when it
  // agrees), the exit it would cause was held back, or the exit itself closes
  // every window.
  bool close_requested(gtk::PageWindow& window) {
    // The application hears of the request before the decision, so this event does not mean that
    // the window will close.
    if (state_->window_events)
      state_->window_events(*state_->shell, window, WindowEventKind::close_requested);
    if (exiting_) return false;
    auto& events = state_->shell->events();
    // A page that listens for the event takes over: the window stays until something destroys it.
    if (window.app_window() && events.listens(window.label(), window_close_request_event)) {
      events.emit_to(window.label(), window_close_request_event, Json());
      return true;
    }
    const auto windows = state_->shell->all_windows();
    // The window being closed is still registered here, so a count of 1 means it is the last. With
    // two windows, this one simply closes and no exit is requested.
    if (windows.size() > 1) return false;
    exit_requested(0);
    // True fits both outcomes: a held exit keeps the window, and an exit that went ahead has
    // already destroyed it in finish().
    return true;
  }

  void destroyed(gtk::PageWindow& window) {
    if (state_->window_events) state_->window_events(*state_->shell, window, WindowEventKind::destroyed);
    // The window was taken off the shell's list before this hook is called, so an empty list means
    // the last one is gone. If the exit is held now, the application keeps running without
    // windows.
    if (!exiting_ && state_->shell->all_windows().empty()) exit_requested(0);
  }

  void finish(int status) {
    if (exiting_) return;
    // Set before the handler and the window loop, since both can call back into finish() or
    // exit_requested(); those calls then return at once.
    exiting_ = true;
    // The first non-zero status wins; a zero leaves an earlier failure status in place.
    if (status != 0 && exit_status_ == 0) exit_status_ = status;
    // The handler gets this event while the windows still exist. Holding it has no effect, because
    // only exit_requested() checks for that.
    LoopEvent event(LoopEvent::Kind::exit);
    if (on_loop_event_) on_loop_event_(*state_->shell, event);
    for (const auto& window : state_->shell->all_windows()) {
      if (!window->alive()) continue;
      if (auto* webview = window->webview_window()) {
        // This emits "destroy", whose handler saves the remembered geometry and calls destroyed().
        // As exiting_ is set, no new exit request follows.
        gtk_widget_destroy(GTK_WIDGET(webview->gtk_window()));
      } else {
        (void)window->destroy();
      }
    }
    // Balances the hold taken at the end of startup().
    g_application_release(G_APPLICATION(application_.get()));
    g_application_quit(G_APPLICATION(application_.get()));
  }

  // Dropping the context lets WebKit's network process write what the pages
  // stored (localStorage) before the process ends.
  void shut_down_web_context() {
    // Work already queued runs first, while the context still exists: under
    // automation the session owes the driver the answer to its last command
    // (closing the window), and that answer dispatched after the context, which
    // owns the session, had gone ended the process in the inspector.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // Borrowers go before what they point to: first the global pointer, then the factory, then the
    // scripts and the context.
    gtk::set_running_window_factory(nullptr);
    factory_.reset();
    scripts_ = {};
    web_context_ = {};
    // Runs whatever dropping the context has queued, since no main loop will run after this.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::unique_ptr<Builder::State> state_;
  AppContext context_;
  int argc_;
  // Borrowed from the caller of build(); it must stay valid until run() has handed it to GLib.
  char** argv_;
  LoopEventHandler on_loop_event_;
  GRef<GtkApplication> application_;
  GRef<WebKitWebContext> web_context_;
  GRef<WebKitUserContentManager> scripts_;
  std::unique_ptr<gtk::WindowStateStore> window_state_;
  std::unique_ptr<gtk::WindowFactory> factory_;
  bool started_ = false;
  bool exiting_ = false;
  int exit_status_ = 0;
};

}  // namespace

Builder::Builder() : state_(std::make_unique<State>()) {}
Builder::~Builder() = default;

ShellHandle& Builder::handle() { return *state_->shell; }

Builder& Builder::single_instance(SecondLaunchHandler on_second_launch) {
  state_->second_launch = std::move(on_second_launch);
  return *this;
}

Builder& Builder::commands(CommandHandler handler) {
  state_->commands = std::move(handler);
  return *this;
}

Builder& Builder::plugin(std::string name, PluginInit init) {
  // Initialisers run in build(), in the order they were added; the name is used in the error text.
  state_->plugins.emplace_back(std::move(name), std::move(init));
  return *this;
}

Builder& Builder::window_state(std::function<bool(std::string_view)> remember) {
  state_->remember = std::move(remember);
  return *this;
}

Builder& Builder::setup(SetupRoutine routine) {
  state_->setup = std::move(routine);
  return *this;
}

Builder& Builder::window_events(WindowEventHandler handler) {
  state_->window_events = std::move(handler);
  return *this;
}

Builder& Builder::automation(bool allowed) {
  state_->automation = allowed;
  return *this;
}

// Succeeds once: the last line moves state_ away, and a further call gets the "already used"
// error. An earlier failure leaves state_ with the builder.
Result<std::unique_ptr<Application>> Builder::build(AppContext context, int argc, char** argv) {
  if (!state_) return fail("error while building the Quilo app: the builder was already used");
  if (!g_application_id_is_valid(context.bundle_id.c_str())) {
    return fail("error while building the Quilo app: \"" + context.bundle_id +
                "\" is not a valid application id");
  }
  // Unlike gtk_init(), this reports a missing display to the caller instead of ending the process.
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("error while building the Quilo app: cannot open the display");
  }
  // Comes before the plug-ins so that their initialisers see a configured shell.
  state_->shell->configure(context);
  for (auto& [name, init] : state_->plugins) {
    if (auto ready = init(*state_->shell); !ready) {
      return fail("error while building the Quilo app: plug-in " + name + ": " + ready.error());
    }
  }
  return std::unique_ptr<Application>(new GtkApp(std::move(state_), std::move(context), argc, argv));
}

// Skips the exit request, so the loop handler cannot hold this exit. Posting keeps running_app and
// GTK on the main thread, whichever thread calls.
void exit_now(int status) {
  post_to_main([status] {
    if (running_app != nullptr) running_app->exit_without_request(status);
  });
}

// The exit may be held by the loop handler, and the caller is not told: the function returns once
// the task is posted.
void request_exit(int status) {
  post_to_main([status] {
    if (running_app != nullptr) running_app->exit_requested(status);
  });
}

}  // namespace quilo::shell

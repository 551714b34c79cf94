/*
 * Registers the built-in commands a page can call: events, windows, webviews, application facts,
 * paths and launch links. Each goes through add(), which reads the arguments, runs the body and
 * turns its result into the reply; a body that finishes later returns answered_later() and keeps
 * the reply. Window commands split by host: a webview window is handled with GTK calls at once, a
 * browser-hosted one through its own actions, its facts or a WindowChange. Opening the browser
 * window goes from the main loop to a worker and back, as the launch blocks.
 */
#include "shell/gtk/core_plugins.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "browser/discovery.hpp"
#include "shell/arg_reader.hpp"
#include "shell/gtk/app_window.hpp"
#include "shell/gtk/browser_window.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/test_trust.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/runtime.hpp"

namespace quilo::shell::gtk {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view call_window_label = "call";

using Body = std::function<Result<OrderedJson>(CommandCall&, GtkShell&, const ArgReader&)>;

// An unchecked cast: the shell handed to these commands must be a GtkShell.
GtkShell& gtk_shell_of(ShellHandle& shell) { return static_cast<GtkShell&>(shell); }

// Three outcomes: a value is sent as JSON, an error with text is sent as an error, and an error
// with empty text sends nothing. A body may therefore fail with an empty text only when the reply
// is answered elsewhere.
void add(std::string_view plugin, std::string_view command, Body body) {
  register_plugin_command(plugin, command,
                          [body = std::move(body)](CommandCall& call, PluginContext& context) {
                            // Called on the spot, so that an ArgError from the reader or from
                            // anywhere in the body ends up as an ordinary failure. Other
                            // exceptions are not caught here.
                            Result<OrderedJson> answer = [&]() -> Result<OrderedJson> {
                              try {
                                const ArgReader args(call, ArgTexts::core_plugin);
                                return body(call, gtk_shell_of(context.shell), args);
                              } catch (const ArgError& error) {
                                return fail(error.text);
                              }
                            }();
                            if (answer) {
                              call.reply->json(answer->dump());
                            } else if (!answer.error().empty()) {
                              call.reply->error(answer.error());
                            }
                          });
}

// What a command body returns when its answer comes later, through the reply.
Result<OrderedJson> answered_later() { return fail(std::string()); }

using Answer = std::function<void(Result<OrderedJson>)>;

// Shares the reply, so it lives until the answer comes from whatever thread. Unlike add(), it
// sends an empty error text as an error too.
Answer answer_to(std::shared_ptr<CommandReply> reply) {
  return [reply = std::move(reply)](Result<OrderedJson> answer) {
    if (answer) {
      reply->json(answer->dump());
    } else {
      reply->error(answer.error());
    }
  };
}

// The window a window command acts on: `label` when given, else the caller's.
Result<std::shared_ptr<PageWindow>> target_window(const CommandCall& call, GtkShell& shell,
                                                  const ArgReader& args) {
  // With no label, a call from the window "call" acts on "call" itself; with label "main" it acts
  // on "main".
  const std::string label = need(args.opt_text("label")).value_or(call.window_label);
  // A window can still be listed after it has ended, hence two checks with two different texts.
  auto window = shell.find_window(label);
  if (!window) return fail("window \"" + label + "\" not found");
  if (!window->alive()) return fail("window \"" + label + "\" is gone");
  return window;
}

// The same command on a window hosted elsewhere (the call window in a
// browser): it reads its arguments at once and answers through `answer`.
using OtherWindowRun = std::function<void(PageWindow&, const ArgReader&, Answer answer)>;

// A window getter or action run on the live GtkWindow; a window hosted
// elsewhere gets `other`, or is refused.
void add_window_command(std::string_view command,
                        std::function<Result<OrderedJson>(WebviewWindow&, const ArgReader&)> run,
                        OtherWindowRun other = {}) {
  // The name is copied into a string because the registered body outlives this call, and the view
  // might not.
  add("window", command,
      [run = std::move(run), other = std::move(other), command = std::string(command)](
          CommandCall& call, GtkShell& shell, const ArgReader& args) -> Result<OrderedJson> {
        auto window = target_window(call, shell, args);
        if (!window) return fail(window.error());
        if (auto* webview = (*window)->webview_window()) return run(*webview, args);
        // start_dragging has no `other`, for example: on the browser's window it fails with:
        // window "call" in the browser has no start_dragging.
        if (!other) return fail("window \"" + (*window)->label() + "\" in the browser has no " + command);
        other(**window, args, answer_to(call.reply));
        // Keeps add() silent. `other` may have answered already, as at_once() does, or may do so
        // from a worker thread.
        return answered_later();
      });
}

// Success becomes JSON null, the answer of each command that has nothing to tell.
Result<OrderedJson> done(Result<void> result) {
  if (!result) return fail(result.error());
  return nullptr;
}

// An action every window has (ShellWindow's), answered at once.
OtherWindowRun at_once(Result<void> (ShellWindow::*action)()) {
  // Calls through a member pointer still go to the override: &ShellWindow::show on the call window
  // runs BrowserWindow::show(), which only asks for focus.
  return [action](PageWindow& window, const ArgReader&, const Answer& answer) {
    answer(done((window.*action)()));
  };
}

// A getter's answer from the window's facts.
OtherWindowRun from_facts(std::function<OrderedJson(const WindowFacts&)> pick) {
  // `pick` is copied for each call, since this function stays registered and serves many; the
  // answer belongs to one call and is moved.
  return [pick = std::move(pick)](PageWindow& window, const ArgReader&, Answer answer) {
    window.read_window([pick, answer = std::move(answer)](Result<WindowFacts> facts) {
      if (!facts) return answer(fail(facts.error()));
      answer(pick(*facts));
    });
  };
}

// An action as a change of the window; `read` takes the command's arguments.
OtherWindowRun as_change(std::function<WindowChange(const ArgReader&)> read) {
  // The arguments are read before the change is started. A bad one throws back into add() and the
  // window is left untouched; it also means nothing refers to `args` once the work moves to
  // another thread.
  return [read = std::move(read)](PageWindow& window, const ArgReader& args, Answer answer) {
    window.change_window(read(args),
                         [answer = std::move(answer)](Result<void> changed) { answer(done(changed)); });
  };
}

WindowChange change_of(WindowChange::Kind kind, const ArgReader& args) {
  return {.kind = kind, .on = need(args.flag("value"))};
}

// {value: {width, height}}, at least 1 × 1.
std::pair<int, int> size_argument(const ArgReader& args) {
  const ArgReader value = need(args.member("value"));
  const auto width = need(value.opt_size("width"));
  const auto height = need(value.opt_size("height"));
  // One side alone is not enough: {width: 500} is refused as a whole, under the name "value".
  if (!width || !height) throw ArgError{args.refusal("value", "expected {width, height}")};
  // A width of 0 with a height of 300 comes back as 1 × 300. gtk_window_resize() accepts positive
  // sizes only.
  return {std::max(*width, 1), std::max(*height, 1)};
}

OrderedJson size_record(int width, int height) {
  OrderedJson size = OrderedJson::object();
  size["width"] = width;
  size["height"] = height;
  return size;
}

OrderedJson labels(const std::vector<std::shared_ptr<PageWindow>>& windows) {
  OrderedJson out = OrderedJson::array();
  for (const auto& window : windows) out.push_back(window->label());
  return out;
}

void register_event_commands() {
  add("event", "listen",
      [](CommandCall& call, GtkShell& shell, const ArgReader& args) -> Result<OrderedJson> {
        std::string event = need(args.text("event"));
        std::optional<std::string> target = need(args.opt_text("target"));
        const std::uint32_t handler = need(args.u32("handler"));
        // The listener is tied to the window that made the call; `target` is only passed on to the
        // event hub.
        auto window = shell.find_window(call.window_label);
        if (!window) return fail("window \"" + call.window_label + "\" not found");
        return shell.events().listen(window, std::move(event), std::move(target), handler);
      });
  add("event", "unlisten",
      [](CommandCall& call, GtkShell& shell, const ArgReader& args) -> Result<OrderedJson> {
        const std::string event = need(args.text("event"));
        const std::uint32_t id = need(args.u32("eventId"));
        // A window that is no longer found is no error here: the command answers null all the
        // same.
        if (auto window = shell.find_window(call.window_label)) shell.events().unlisten(*window, event, id);
        return nullptr;
      });
  add("event", "emit", [](CommandCall&, GtkShell& shell, const ArgReader& args) -> Result<OrderedJson> {
    const std::string event = need(args.text("event"));
    // An event sent without a payload carries JSON null.
    shell.events().emit(event, need(args.opt_value("payload")).value_or(Json()));
    return nullptr;
  });
  add("event", "emit_to", [](CommandCall&, GtkShell& shell, const ArgReader& args) -> Result<OrderedJson> {
    const std::string target = need(args.text("target"));
    const std::string event = need(args.text("event"));
    shell.events().emit_to(target, event, need(args.opt_value("payload")).value_or(Json()));
    return nullptr;
  });
}

void register_window_getters() {
  add_window_command(
      "title",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        const char* title = gtk_window_get_title(window.gtk_window());
        // GTK returns null while no title has been set; the page gets an empty string then.
        return std::string(title != nullptr ? title : "");
      },
      from_facts([](const WindowFacts& facts) -> OrderedJson { return facts.title; }));
  add_window_command(
      "is_visible",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        // The widget's own visible flag: a window that is minimised or covered by others still
        // counts as visible.
        return gtk_widget_get_visible(GTK_WIDGET(window.gtk_window())) != FALSE;
      },
      from_facts([](const WindowFacts& facts) -> OrderedJson { return facts.visible; }));
  add_window_command(
      "is_focused",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        return gtk_window_is_active(window.gtk_window()) != FALSE;
      },
      from_facts([](const WindowFacts& facts) -> OrderedJson { return facts.focused; }));
  add_window_command(
      "is_resizable",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        return gtk_window_get_resizable(window.gtk_window()) != FALSE;
      },
      from_facts([](const WindowFacts& facts) -> OrderedJson { return facts.resizable; }));
  add_window_command(
      "is_maximized",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        return gtk_window_is_maximized(window.gtk_window()) != FALSE;
      },
      from_facts([](const WindowFacts& facts) -> OrderedJson { return facts.maximized; }));
  add_window_command(
      "is_fullscreen",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        // GTK 3 has no getter for fullscreen, so the state is read from the GdkWindow. That one
        // exists only once the widget is realized; before then the answer is false.
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
        return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      },
      from_facts([](const WindowFacts& facts) -> OrderedJson { return facts.fullscreen; }));
  add_window_command(
      "inner_size",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        // The space given to the web view alone, in logical pixels. Device pixels are this times
        // scale_factor: 800 at a factor of 2 covers 1600.
        GtkWidget* content = GTK_WIDGET(window.web_view());
        return size_record(gtk_widget_get_allocated_width(content), gtk_widget_get_allocated_height(content));
      },
      from_facts(
          [](const WindowFacts& facts) { return size_record(facts.inner_width, facts.inner_height); }));
  add_window_command(
      "outer_size",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        int width = 0;
        int height = 0;
        // GTK's size for the whole window, without a frame the window manager draws around it.
        gtk_window_get_size(window.gtk_window(), &width, &height);
        return size_record(width, height);
      },
      from_facts(
          [](const WindowFacts& facts) { return size_record(facts.outer_width, facts.outer_height); }));
  add_window_command(
      "scale_factor",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        // A whole number in GTK 3, so a webview window never answers with a fraction.
        return gtk_widget_get_scale_factor(GTK_WIDGET(window.gtk_window()));
      },
      from_facts([](const WindowFacts& facts) -> OrderedJson { return facts.scale_factor; }));
  add("window", "get_all_windows",
      [](CommandCall&, GtkShell& shell, const ArgReader&) -> Result<OrderedJson> {
        return labels(shell.all_windows());
      });
}

void start_dragging(GtkWindow* window) {
  // Called from a page's mouse-down, not from a GTK event: take the pointer
  // where it is now and let the window manager move the window from there.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  // Seat and pointer can both be missing; the position then stays 0, 0 and the drag is still
  // requested.
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  int x = 0;
  int y = 0;
  if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the primary one, held down during the drag. There is no GDK event to take a time
  // from, hence GDK_CURRENT_TIME.
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

void register_window_actions() {
  add_window_command(
      "show",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        gtk_widget_show_all(GTK_WIDGET(window.gtk_window()));
        return nullptr;
      },
      at_once(&ShellWindow::show));
  add_window_command(
      "set_focus",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        // Also shows a hidden window and brings back a minimised one, which a plain focus grab
        // would not.
        gtk_window_present(window.gtk_window());
        return nullptr;
      },
      at_once(&ShellWindow::set_focus));
  // Close and destroy wait for the answer to leave first: destroying the
  // caller's own window inside its request would reject the request itself.
  add_window_command(
      "close", [](WebviewWindow& window, const ArgReader&) { return done(window.close()); },
      at_once(&ShellWindow::close));
  add_window_command(
      "destroy", [](WebviewWindow& window, const ArgReader&) { return done(window.destroy()); },
      at_once(&ShellWindow::destroy));
  add_window_command(
      "center",
      [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
        // CENTER_ALWAYS would have GTK centre the window again whenever its size changes; the
        // second call ends that policy.
        gtk_window_set_position(window.gtk_window(), GTK_WIN_POS_CENTER_ALWAYS);
        gtk_window_set_position(window.gtk_window(), GTK_WIN_POS_NONE);
        return nullptr;
      },
      as_change([](const ArgReader&) { return WindowChange{.kind = WindowChange::Kind::center}; }));
  add_window_command(
      "set_size",
      [](WebviewWindow& window, const ArgReader& args) -> Result<OrderedJson> {
        const auto [width, height] = size_argument(args);
        gtk_window_resize(window.gtk_window(), width, height);
        return nullptr;
      },
      as_change([](const ArgReader& args) {
        // The same reader as on the webview side, so both hosts refuse and clamp sizes alike.
        const auto [width, height] = size_argument(args);
        return WindowChange{.kind = WindowChange::Kind::size, .width = width, .height = height};
      }));
  add_window_command(
      "set_resizable",
      [](WebviewWindow& window, const ArgReader& args) -> Result<OrderedJson> {
        gtk_window_set_resizable(window.gtk_window(), need(args.flag("value")) ? TRUE : FALSE);
        return nullptr;
      },
      as_change([](const ArgReader& args) { return change_of(WindowChange::Kind::resizable, args); }));
  add_window_command(
      "set_always_on_top",
      [](WebviewWindow& window, const ArgReader& args) -> Result<OrderedJson> {
        // A request that the window manager may ignore. In the browser, true is refused and false
        // succeeds, see BrowserWindow::change_window().
        gtk_window_set_keep_above(window.gtk_window(), need(args.flag("value")) ? TRUE : FALSE);
        return nullptr;
      },
      as_change([](const ArgReader& args) { return change_of(WindowChange::Kind::always_on_top, args); }));
  add_window_command(
      "set_fullscreen",
      [](WebviewWindow& window, const ArgReader& args) -> Result<OrderedJson> {
        // The window manager carries this out later, so is_fullscreen asked straight afterwards
        // may still give the old state.
        if (need(args.flag("value"))) {
          gtk_window_fullscreen(window.gtk_window());
        } else {
          gtk_window_unfullscreen(window.gtk_window());
        }
        return nullptr;
      },
      as_change([](const ArgReader& args) { return change_of(WindowChange::Kind::fullscreen, args); }));
  add_window_command("start_dragging", [](WebviewWindow& window, const ArgReader&) -> Result<OrderedJson> {
    start_dragging(window.gtk_window());
    return nullptr;
  });
}

// Reads all options before anything is created, so a bad one leaves no half-made window. With
// label and url alone the window is 800 × 600, titled with the product name, resizable, focused
// and visible, and neither centred nor on top.
Result<OrderedJson> create_webview(GtkShell& shell, const ArgReader& args) {
  const ArgReader options = need(args.member("options"));
  WindowConfig config;
  config.label = need(options.text("label"));
  config.url = need(options.text("url"));
  config.title = need(options.opt_text("title")).value_or(shell.context().product_name);
  config.width = need(options.opt_size("width")).value_or(800);
  config.height = need(options.opt_size("height")).value_or(600);
  // The minimum sizes have no default: they stay unset when the page gives none.
  config.min_width = need(options.opt_size("minWidth"));
  config.min_height = need(options.opt_size("minHeight"));
  config.resizable = need(options.flag_or("resizable", true));
  config.focus = need(options.flag_or("focus", true));
  config.always_on_top = need(options.flag_or("alwaysOnTop", false));
  config.center = need(options.flag_or("center", false));
  config.visible = need(options.flag_or("visible", true));
  // Refused rather than ignored, so the caller does not take the window for one with a store of
  // its own.
  if (options.has("dataStoreIdentifier")) {
    return fail("a separate webview data store is not supported");
  }
  WindowFactory* factory = running_window_factory();
  if (factory == nullptr) return fail("the application is not running");
  auto window = create_app_window(*factory, config);
  if (!window) return fail(window.error());
  return nullptr;
}

// The call window hosted in a browser: launched off the main loop, the
// command answered once its page is up. A webview window of the same label
// (the ringing panel that answered) closes then, and the browser's window
// takes its place.
void create_browser_window(const std::shared_ptr<CommandReply>& reply, const ArgReader& options) {
  // Still inside add()'s try block: a bad option thrown here becomes an error reply. Later
  // failures happen after the command has returned, so each must answer through `reply` itself.
  BrowserWindowConfig config;
  config.label = need(options.text("label"));
  config.path = need(options.text("url"));
  WindowFactory* factory = running_window_factory();
  if (factory == nullptr) return reply->error("the application is not running");
  // Both must fit: label "call" with "/call?id=7" passes, while the same label with "/settings" is
  // refused.
  if (config.label != call_window_label || !config.path.starts_with("/call")) {
    return reply->error("only the call window opens in the browser");
  }
  // A webview window under this label is fine, as it is closed once the browser is up. One already
  // hosted in a browser is not. The label can still be taken while the browser starts, so
  // take_place() checks again when it registers the window.
  if (auto known = factory->shell.find_window(config.label); known && !known->webview_window()) {
    return reply->error("a window with the label \"" + config.label + "\" already exists");
  }
  auto found = browser::find();
  if (!found) return reply->error("no Chromium-family browser is installed");
  config.executable = found->executable;
  // Test builds run without camera or microphone: the browser's own fake
  // devices stand in, as WebKit's mock devices do in the webview. A test
  // run's network may have the loopback interface alone: the media then go
  // over it, with host candidates in plain form. Ten frames a second keeps
  // a test run on a small machine from drowning in video.
  if (factory->automation) {
    config.extra_args = {"--use-fake-device-for-media-stream=fps=10", "--use-fake-ui-for-media-stream",
                         "--allow-loopback-in-peer-connection",
                         "--disable-features=WebRtcHideLocalIpsWithMdns"};
    // The test run's stand-in certificate, trusted by this browser only.
    if (auto pin = test_server_key_pin())
      config.extra_args.push_back("--ignore-certificate-errors-spki-list=" + *pin);
  }
  Runtime::get().spawn_long([reply, config = std::move(config)] {
    // Asked for again instead of captured: the application may have stopped between the command
    // and this worker's turn.
    WindowFactory* factory = running_window_factory();
    if (factory == nullptr) return reply->error("the application is not running");
    auto opened = BrowserWindow::open(*factory, config);
    // Back to the main loop, where GTK and the list of windows may be touched. The result is moved
    // along, so the new window has an owner while the post waits.
    post_to_main([reply, opened = std::move(opened), label = config.label]() mutable {
      if (!opened) return reply->error(opened.error());
      auto window = std::move(*opened);
      // Either side may have ended while the post waited. If only the application stopped, the
      // browser is still running and destroy() ends it; if the browser has gone, destroy() fails
      // and that result is of no interest.
      if (running_window_factory() == nullptr || !window->alive()) {
        (void)window->destroy();
        return reply->error("The browser closed.");
      }
      // Answered first: the caller may be the window that closes now.
      reply->json("null");
      // The panel must go before take_place(): both use the same label, and a label still taken
      // would make take_place() destroy the new window. Its widget is therefore destroyed
      // directly, within this step.
      if (auto panel = window->factory().shell.find_webview(label); panel && panel->alive())
        gtk_widget_destroy(GTK_WIDGET(panel->gtk_window()));
      // Calls the browser's page has sent since it loaded were queued until now; they run here,
      // with the window registered.
      window->take_place();
    });
  });
}

// {options: {..., browser: true}} opens the call window in the browser.
void add_create_webview_window() {
  add("webview", "create_webview_window",
      [](CommandCall& call, GtkShell& shell, const ArgReader& args) -> Result<OrderedJson> {
        const ArgReader options = need(args.member("options"));
        // Without the flag a webview window is made and the command is answered at once, from the
        // returned result.
        if (!need(options.flag_or("browser", false))) return create_webview(shell, args);
        create_browser_window(call.reply, options);
        return answered_later();
      });
}

void register_webview_commands() {
  add_create_webview_window();
  // Gives the same list as the window plug-in's get_all_windows: a window and its webview share
  // one label, and browser-hosted windows are included.
  add("webview", "get_all_webviews",
      [](CommandCall&, GtkShell& shell, const ArgReader&) -> Result<OrderedJson> {
        return labels(shell.all_windows());
      });
}

void register_app_commands() {
  add("app", "version", [](CommandCall&, GtkShell& shell, const ArgReader&) -> Result<OrderedJson> {
    return shell.context().version;
  });
  add("app", "name", [](CommandCall&, GtkShell& shell, const ArgReader&) -> Result<OrderedJson> {
    return shell.context().product_name;
  });
  add("app", "identifier", [](CommandCall&, GtkShell& shell, const ArgReader&) -> Result<OrderedJson> {
    return shell.context().bundle_id;
  });
}

// Names must match exactly, case included: "AppData" is known, "appdata" is an error.
Result<fs::path> base_directory(const Folders& folders, std::string_view name) {
  if (name == "AppData") return folders.app_data;
  if (name == "AppConfig") return folders.app_config;
  if (name == "AppLocalData") return folders.app_local_data;
  if (name == "AppCache") return folders.app_cache;
  if (name == "AppLog") return folders.app_log;
  if (name == "Download") return folders.downloads;
  if (name == "Home") return folders.home;
  return fail("unknown directory: " + std::string(name));
}

void register_path_commands() {
  add("path", "resolve_directory",
      [](CommandCall&, GtkShell& shell, const ArgReader& args) -> Result<OrderedJson> {
        const std::string directory = need(args.text("directory"));
        const std::string rest = need(args.opt_text("path")).value_or("");
        auto base = base_directory(shell.folders(), directory);
        if (!base) return fail(base.error());
        if (rest.empty()) return base->string();
        // Joining an absolute path would replace the base altogether: "/data" / "/tmp/x" is
        // "/tmp/x".
        if (fs::path(rest).is_absolute()) return fail(args.refusal("path", "expected a relative path"));
        // Works on the text alone, without looking at the disk: base "/data" with "a/../b" gives
        // "/data/b". The result need not exist, and symbolic links are not followed.
        return (*base / rest).lexically_normal().string();
      });
  add("path", "join", [](CommandCall&, GtkShell&, const ArgReader& args) -> Result<OrderedJson> {
    fs::path joined;
    // ["a", "b", "../c"] ends as "a/c". An absolute part starts the path anew, so ["a", "/b"]
    // gives "/b"; an empty list gives an empty string.
    for (const auto& part : need(args.texts("paths"))) joined /= part;
    return joined.lexically_normal().string();
  });
  add("path", "basename", [](CommandCall&, GtkShell&, const ArgReader& args) -> Result<OrderedJson> {
    // "/a/b.txt" gives "b.txt"; a path ending in a slash, such as "/a/b/", has an empty filename.
    std::string name = fs::path(need(args.text("path"))).filename().string();
    // The extension is cut as plain text, so its dot belongs to it: "b.txt" with ".txt" gives "b",
    // with "txt" it gives "b.". A name that is nothing but the extension is kept whole, so the cut
    // never leaves an empty name.
    if (auto ext = need(args.opt_text("ext"));
        ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) {
      name.resize(name.size() - ext->size());
    }
    return name;
  });
  add("path", "dirname", [](CommandCall&, GtkShell&, const ArgReader& args) -> Result<OrderedJson> {
    // "/a/b.txt" gives "/a", and a bare "b.txt" gives an empty string.
    return fs::path(need(args.text("path"))).parent_path().string();
  });
  add("path", "extname", [](CommandCall&, GtkShell&, const ArgReader& args) -> Result<OrderedJson> {
    const std::string extension = fs::path(need(args.text("path"))).extension().string();
    // The standard library keeps the dot, the page gets it without: "a.tar.gz" gives "gz". A
    // leading dot does not start an extension, so ".profile" gives an empty string. The empty case
    // is tested first because substr(1) would throw on it.
    return extension.empty() ? extension : extension.substr(1);
  });
  add("path", "normalize", [](CommandCall&, GtkShell&, const ArgReader& args) -> Result<OrderedJson> {
    return fs::path(need(args.text("path"))).lexically_normal().string();
  });
  add("path", "is_absolute", [](CommandCall&, GtkShell&, const ArgReader& args) -> Result<OrderedJson> {
    return fs::path(need(args.text("path"))).is_absolute();
  });
}

}  // namespace

// Takes over the launch links and keeps them inside the registered command for as long as that
// stays registered.
void register_core_plugins(std::vector<std::string> launch_urls) {
  register_event_commands();
  register_window_getters();
  register_window_actions();
  register_webview_commands();
  register_app_commands();
  register_path_commands();
  add("deep-link", "get_current",
      [urls = std::move(launch_urls)](CommandCall&, GtkShell&, const ArgReader&) -> Result<OrderedJson> {
        // No links gives null, not an empty array. The list is not used up by reading: each call
        // gets the same links.
        if (urls.empty()) return nullptr;
        return OrderedJson(urls);
      });
}

}  // namespace quilo::shell::gtk

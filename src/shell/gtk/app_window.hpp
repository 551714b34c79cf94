#pragma once
// Making windows: app windows on the app's own pages (bridge and opener
// scripts injected into their top frame), and registering windows built
// elsewhere (the sign-in windows with their own ephemeral context) so that
// they are found, shown, focused and destroyed by label like any other.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/application.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/webview_window.hpp"
#include "shell/gtk/window_state.hpp"

namespace quilo::shell::gtk {

// What the application does when a window is asked to close or goes away.
struct WindowHooks {
  // True keeps the window open (the exit it would cause was held back, or the
  // application closes it itself).
  std::function<bool(PageWindow&)> close_requested;
  std::function<void(PageWindow&)> destroyed;
  std::function<void(PageWindow&, WindowEventKind)> event;
};

// Everything an app window needs from the running application. Main thread.
struct WindowFactory {
  GtkShell& shell;
  GtkApplication* application;
  WebKitWebContext* context;
  WebKitUserContentManager* scripts;  // bridge + opener, top frame of app pages
  const WindowStateStore* state;
  WindowHooks hooks;
  bool automation = false;
};

// The full URL of an app page: "index.html" -> "quilo://localhost/" (the
// start page is served at the root), "call" -> "quilo://localhost/call";
// a quilo://localhost URL stays as it is. Fails for any other URL: app windows
// show only the app's own pages.
Result<std::string> app_page_url(const std::string& url);

// Creates, registers and (when `config.visible`) shows an app window.
// Errors: "a window with the label \"<label>\" already exists", "the window
// label is empty", and those of `app_page_url`.
Result<std::shared_ptr<WebviewWindow>> create_app_window(WindowFactory& factory, const WindowConfig& config);

// Registers a window that another part of the shell built (not an app
// window: no IPC is admitted from it). Its destruction is handled like any
// window's. Error: "a window with the label \"<label>\" already exists".
Result<std::shared_ptr<WebviewWindow>> register_window(WindowFactory& factory, const std::string& label,
                                                       GtkWindow* window, WebKitWebView* web_view);

// The running application's factory, for code of this folder that builds
// windows outside start-up (sign-in windows). Null before the app runs.
WindowFactory* running_window_factory();
void set_running_window_factory(WindowFactory* factory);

}  // namespace quilo::shell::gtk

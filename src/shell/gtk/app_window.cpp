#include "shell/gtk/app_window.hpp"

#include <string>
#include <utility>

#include "shell/gtk/compat.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/ipc_request.hpp"

namespace quilo::shell::gtk {

namespace {

WindowFactory* running_factory = nullptr;

// Per-window data for the signal handlers; freed with the GtkWindow.
struct WindowData {
  WindowFactory* factory;
  std::weak_ptr<WebviewWindow> window;
  WindowGeometry geometry;
  bool geometry_known = false;
  std::string outside_link;  // where the last link or form out of the app led
};

WindowData* data_of(gpointer user_data) { return static_cast<WindowData*>(user_data); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer user_data) {
  auto* data = data_of(user_data);
  auto window = data->window.lock();
  if (!window || !data->factory->hooks.close_requested) return FALSE;
  return data->factory->hooks.close_requested(*window) ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer user_data) {
  auto* data = data_of(user_data);
  auto window = data->window.lock();
  if (!window || !window->alive()) return;
  if (data->geometry_known && data->factory->state != nullptr) {
    // A failed write only loses the remembered place; the window goes all the same.
    (void)data->factory->state->save(window->label(), data->geometry);
  }
  window->mark_destroyed();
  data->factory->shell.remove_window(*window);
  if (data->factory->hooks.destroyed) data->factory->hooks.destroyed(*window);
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer user_data) {
  auto* data = data_of(user_data);
  if (!data->geometry.maximized && !data->geometry.fullscreen) {
    gtk_window_get_position(GTK_WINDOW(widget), &data->geometry.x, &data->geometry.y);
    gtk_window_get_size(GTK_WINDOW(widget), &data->geometry.width, &data->geometry.height);
    data->geometry_known = true;
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer user_data) {
  auto* data = data_of(user_data);
  data->geometry.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  data->geometry.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer user_data) {
  auto* data = data_of(user_data);
  if (auto window = data->window.lock(); window && data->factory->hooks.event) {
    data->factory->hooks.event(*window, WindowEventKind::focused);
  }
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer user_data) {
  auto* data = data_of(user_data);
  if (auto window = data->window.lock(); window && data->factory->hooks.event) {
    data->factory->hooks.event(*window, WindowEventKind::unfocused);
  }
  return FALSE;
}

bool app_url(const char* uri) { return uri != nullptr && std::string_view(uri).starts_with(app_url_prefix); }

void open_in_browser(const std::string& uri) {
  if (!uri.starts_with("https://") && !uri.starts_with("http://") && !uri.starts_with("mailto:")) return;
  GErrorPtr error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
    g_warning("cannot open %s in the browser: %s", uri.c_str(), error.message().c_str());
  }
}

// A load of the window's own document (frames have no load events). A link or
// form of an app page that leads out of the app opens in the user's browser
// and the window stays on its page; a new document otherwise drops the old
// page's callbacks.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer user_data) {
  auto* data = data_of(user_data);
  auto window = data->window.lock();
  if (!window) return;
  if (load_event == WEBKIT_LOAD_STARTED) {
    // Every navigation decision clears the note, so a note still here is the
    // one of the load now starting. The view's own address may still be the
    // old page's at this point, so it is not compared.
    const std::string outside = std::exchange(data->outside_link, {});
    if (window->app_window() && !outside.empty()) {
      webkit_web_view_stop_loading(view);
      open_in_browser(outside);
    }
    return;
  }
  if (load_event != WEBKIT_LOAD_COMMITTED) return;
  window->document_committed(window->app_window() && app_url(webkit_web_view_get_uri(view)));
  data->factory->shell.events().forget(*window);
}

// Notes where a link or form of a page leads when that is out of the app;
// the load that follows decides whether it was the window's own document.
// Links that ask for a new window open in the browser at once.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // Only the latest navigation counts: one of a frame leaves no load behind.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) data_of(user_data)->outside_link.clear();
  if (uri == nullptr || app_url(uri)) return FALSE;
  const auto kind = webkit_navigation_action_get_navigation_type(action);
  const bool page_led = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                        kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                        kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    if (page_led || webkit_navigation_action_is_user_gesture(action)) open_in_browser(uri);
    return TRUE;
  }
  if (page_led) data_of(user_data)->outside_link = uri;
  return FALSE;
}

// window.close() from the page, or WebKitWebDriver closing its session.
void on_view_close(WebKitWebView*, gpointer user_data) {
  if (auto window = data_of(user_data)->window.lock()) gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
}

// The app's own pages use the camera, microphone, screen and clipboard (calls,
// copy buttons); nothing else is granted, and nothing to other pages.
gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  const bool app_page = uri != nullptr && std::string_view(uri).starts_with(app_url_prefix);
  const bool wanted =
      WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request);
  if (app_page && wanted) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

bool fits_a_monitor(const WindowGeometry& geometry) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  const GdkRectangle wanted{geometry.x, geometry.y, geometry.width, geometry.height};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    if (gdk_rectangle_intersect(&wanted, &area, nullptr)) return true;
  }
  return false;
}

void place(GtkWindow* window, const WindowConfig& config, const std::optional<WindowGeometry>& remembered) {
  const int min_width = config.min_width.value_or(0);
  const int min_height = config.min_height.value_or(0);
  if (min_width > 0 || min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = min_width;
    hints.min_height = min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (remembered) {
    gtk_window_set_default_size(window, std::max(remembered->width, min_width),
                                std::max(remembered->height, min_height));
    if (fits_a_monitor(*remembered)) {
      gtk_window_move(window, remembered->x, remembered->y);
    } else if (config.center) {
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    if (remembered->maximized) gtk_window_maximize(window);
    if (remembered->fullscreen) gtk_window_fullscreen(window);
    return;
  }
  gtk_window_set_default_size(window, std::max(config.width, min_width), std::max(config.height, min_height));
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

std::shared_ptr<WebviewWindow> attach(WindowFactory& factory, const std::string& label, GtkWindow* gtk_window,
                                      WebKitWebView* web_view, bool app_window) {
  auto window = std::make_shared<WebviewWindow>(label, gtk_window, web_view, app_window);
  auto* data = new WindowData{&factory, window, {}, false, {}};
  g_object_set_data_full(G_OBJECT(gtk_window), "quilo-window", data,
                         [](gpointer pointer) { delete static_cast<WindowData*>(pointer); });
  g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), data);
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), data);
  g_signal_connect(gtk_window, "focus-in-event", G_CALLBACK(on_focus_in), data);
  g_signal_connect(gtk_window, "focus-out-event", G_CALLBACK(on_focus_out), data);
  if (factory.state != nullptr && factory.state->remembers(label)) {
    g_signal_connect(gtk_window, "configure-event", G_CALLBACK(on_configure), data);
    g_signal_connect(gtk_window, "window-state-event", G_CALLBACK(on_window_state), data);
  }
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), data);
  if (app_window) g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(web_view, "close", G_CALLBACK(on_view_close), data);
  if (factory.application != nullptr) gtk_window_set_application(gtk_window, factory.application);
  return window;
}

}  // namespace

Result<std::string> app_page_url(const std::string& url) {
  if (url.starts_with(app_url_prefix)) return url;
  if (url.find("://") != std::string::npos || url.starts_with("//")) {
    return fail("app windows show only the app's own pages, not " + url);
  }
  std::string path = url;
  while (path.starts_with('/')) path.erase(0, 1);
  // The start page is the app's root: the front end's router starts on "/",
  // and "/index.html" is no route of its own.
  if (path == "index.html") path.clear();
  return std::string(app_url_prefix) + path;
}

Result<std::shared_ptr<WebviewWindow>> create_app_window(WindowFactory& factory, const WindowConfig& config) {
  if (config.label.empty()) return fail("the window label is empty");
  if (factory.shell.find_window(config.label)) {
    return fail("a window with the label \"" + config.label + "\" already exists");
  }
  auto url = app_page_url(config.url);
  if (!url) return fail(url.error());

  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  compat::disable_background_throttling(settings.get());
  // Calls and recordings capture the microphone, camera and screen; the
  // default of this setting has changed between WebKitGTK versions, so it is
  // set. Tests under Xvfb (no devices) get WebKit's mock devices.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings.get(), factory.automation ? TRUE : FALSE);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
  // In an automation run every app window can be driven (the call window too),
  // not only the one the session's "create-web-view" hands out.
  const bool automated = factory.automation;
  auto* web_view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", factory.context, "settings",
                                   settings.get(), "user-content-manager", factory.scripts,
                                   "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  auto* gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_resizable(gtk_window, config.resizable ? TRUE : FALSE);
  gtk_window_set_keep_above(gtk_window, config.always_on_top ? TRUE : FALSE);
  gtk_window_set_focus_on_map(gtk_window, config.focus ? TRUE : FALSE);
  const auto remembered = factory.state != nullptr ? factory.state->load(config.label) : std::nullopt;
  place(gtk_window, config, remembered);
  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(web_view));
  g_signal_connect(web_view, "permission-request", G_CALLBACK(on_permission), nullptr);

  auto window = attach(factory, config.label, gtk_window, web_view, true);
  if (auto added = factory.shell.add_window(window); !added) {
    gtk_widget_destroy(GTK_WIDGET(gtk_window));
    return fail(added.error());
  }
  webkit_web_view_load_uri(web_view, url->c_str());
  if (config.visible) {
    gtk_widget_show_all(GTK_WIDGET(gtk_window));
    if (config.focus) gtk_window_present(gtk_window);
  } else {
    gtk_widget_show(GTK_WIDGET(web_view));
  }
  return window;
}

Result<std::shared_ptr<WebviewWindow>> register_window(WindowFactory& factory, const std::string& label,
                                                       GtkWindow* gtk_window, WebKitWebView* web_view) {
  if (factory.shell.find_window(label))
    return fail("a window with the label \"" + label + "\" already exists");
  auto window = attach(factory, label, gtk_window, web_view, false);
  if (auto added = factory.shell.add_window(window); !added) return fail(added.error());
  return window;
}

WindowFactory* running_window_factory() { return running_factory; }

void set_running_window_factory(WindowFactory* factory) { running_factory = factory; }

}  // namespace quilo::shell::gtk

/*
 * Opens sign-in windows, each a GTK window holding one web view with its own web context. The
 * installed opener posts the build to the main loop and blocks its caller until the result arrives
 * or the time limit passes. The build connects the handlers, registers the window under its label,
 * fits it to a monitor and only then loads the page. From there the handlers share one data block,
 * owned by the window, to filter navigations through the spec's rule and to report the window's
 * destruction.
 */
#include "shell/sign_in_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "signin/placement.hpp"
#include "signin/sign_in.hpp"
#include "shell/gtk/app_window.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/test_trust.hpp"

namespace quilo::shell::gtk {

namespace {

constexpr auto open_limit = std::chrono::seconds(30);

// Shared by the two signal handlers. It holds its own copy of the spec, since the caller's may be
// gone while the window is still open.
struct SignInData {
  signin::WindowSpec spec;
  bool report_destruction = true;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  // A response decision is not a navigation decision, so the cast below would not fit it; FALSE
  // leaves it to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* data = static_cast<SignInData*>(user_data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // WebKitGTK asks for the main frame and for subframes alike without saying
  // which, so every navigation gets the subframe rules: https, plus
  // about:blank and about:srcdoc, which in the main frame only show an
  // empty page.
  const auto kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? signin::NavigationKind::new_window
                                                                          : signin::NavigationKind::subframe;
  if (data->spec.allow(uri != nullptr ? uri : "", kind)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer user_data) {
  auto* data = static_cast<SignInData*>(user_data);
  if (!data->report_destruction) return;
  // Cleared before the call because GTK can emit "destroy" more than once for a widget; a repeat
  // stops at the check above.
  data->report_destruction = false;
  data->spec.destroyed();
}

// Outer size including the window manager's decorations, in physical pixels: 500 by 640 at scale 2
// gives 1000 by 1280. Empty until the window is realized, as it has no GdkWindow before that.
std::optional<signin::PhysicalSize> frame_size(GtkWindow* window, int scale) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return std::nullopt;
  GdkRectangle frame;
  gdk_window_get_frame_extents(surface, &frame);
  return signin::PhysicalSize{static_cast<double>(frame.width) * scale,
                              static_cast<double>(frame.height) * scale};
}

std::optional<signin::PhysicalSize> inner_size(GtkWindow* window, int scale) {
  if (gtk_widget_get_window(GTK_WIDGET(window)) == nullptr) return std::nullopt;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  return signin::PhysicalSize{static_cast<double>(width) * scale, static_cast<double>(height) * scale};
}

// The monitor showing "main", else the primary one; GDK measures in logical
// pixels, the placement arithmetic in physical ones.
void fit_on_screen(WindowFactory& factory, GtkWindow* window, double width, double height) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = nullptr;
  if (auto main = factory.shell.find_webview("main"); main && main->alive()) {
    if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(main->gtk_window()))) {
      monitor = gdk_display_get_monitor_at_window(display, surface);
    }
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  // Clamping comes before the cast, as a negative size would wrap to a huge unsigned one. A work
  // area 1920 wide at scale 2 becomes 3840.
  const signin::WorkArea work{
      area.x * scale, area.y * scale, static_cast<std::uint32_t>(std::max(0, area.width * scale)),
      static_cast<std::uint32_t>(std::max(0, area.height * scale)), static_cast<double>(scale)};
  const auto placed = signin::fit(work, frame_size(window, scale), inner_size(window, scale), width, height);
  gtk_window_resize(window, std::max(1, static_cast<int>(placed.width)),
                    std::max(1, static_cast<int>(placed.height)));
  // The position comes back in physical pixels and GTK takes logical ones: 3000 at scale 2 moves
  // the window to 1500.
  gtk_window_move(window, placed.x / scale, placed.y / scale);
}

Result<void> build(const signin::WindowSpec& spec) {
  WindowFactory* factory = running_window_factory();
  if (factory == nullptr) return fail("sign-in windows are not available");

  // A context of its own: nothing of the app's (scheme, scripts, storage)
  // and nothing kept after the window closes.
  auto context = GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  trust_test_server(context.get());
  auto* web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), nullptr));
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(spec.width), static_cast<int>(spec.height));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));

  auto* data = new SignInData{spec};
  g_object_set_data_full(G_OBJECT(window), "quilo-sign-in", data,
                         [](gpointer pointer) { delete static_cast<SignInData*>(pointer); });
  // Connected before the load below, so the very first navigation passes the spec's rule as well.
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), data);

  if (auto registered = register_window(*factory, spec.label, window, web_view); !registered) {
    data->report_destruction = false;  // never shown: nothing to report
    // This emits "destroy" at once, which is why the flag has to be cleared first.
    gtk_widget_destroy(GTK_WIDGET(window));
    return fail(registered.error());
  }
  fit_on_screen(*factory, window, spec.width, spec.height);
  webkit_web_view_load_uri(web_view, spec.url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  return {};
}

Result<void> open_on_main(const signin::WindowSpec& spec) {
  auto promise = std::make_shared<std::promise<Result<void>>>();
  auto built = promise->get_future();
  // The posted work shares ownership of the promise, so it can still set the value after the
  // caller has timed out and returned.
  post_to_main([spec, promise] { promise->set_value(build(spec)); });
  if (built.wait_for(open_limit) != std::future_status::ready)
    return fail("the sign-in window did not open in time");
  return built.get();
}

}  // namespace

}  // namespace quilo::shell::gtk

namespace quilo::shell {

void install_sign_in_windows() { signin::set_window_opener(gtk::open_on_main); }

}  // namespace quilo::shell

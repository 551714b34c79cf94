// The baseline of the start-up benchmark: a bare WebKitGTK window that loads
// the same embedded start page from a custom scheme and answers every IPC
// command with JSON null at once. It has none of the app's start-up (single
// instance, context thread, plug-ins, dispatcher), so app / bare is the cost
// the app adds. It talks to WebKit directly because it is the thing measured
// against; it is not part of the product.
//
//   quilo_bench_bare_window [--automation]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "common/startup_marks.hpp"
#include "shell/assets.hpp"

namespace {

// Opens one GTK window whose web view loads its page through a custom scheme, and records start-up
// marks on the way. main registers both schemes on one web context before the view is created on
// it; from then on WebKit calls serve_page and answer_ipc from the main loop, and both reply
// through finish. With automation switched on, a session that starts is handed the window's
// existing view, which is why main_view is shared at file level.
constexpr const char* page_origin = "quilo://localhost";
WebKitWebView* main_view = nullptr;

// g_bytes_new copies the data, so callers may pass a buffer that dies when they return, as
// serve_page does.
void finish(WebKitURISchemeRequest* request, int status, const char* type, const void* data, gsize size) {
  GBytes* bytes = g_bytes_new(data, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page and the ipc scheme have different origins, so without these headers WebKit would keep
  // the answers from the page's scripts.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", page_origin);
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  // Takes over the headers, which is why they are not released below with the other objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  // Kept across calls so that only the first request leaves a mark, not each script or style sheet
  // after it.
  static bool first_request = true;
  if (first_request) quilo::startup_mark("first request");
  first_request = false;
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = quilo::shell::assets::serve(path != nullptr ? path : "/");
  if (!served) {
    finish(request, 404, "text/plain", "not found", 9);
    return;
  }
  finish(request, 200, served->mime_type.c_str(), served->body.data(), served->body.size());
}

void answer_ipc(WebKitURISchemeRequest* request, gpointer) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A cross-origin POST with a JSON body is preceded by an OPTIONS request; it needs only the
  // headers that finish adds, so it gets an empty 204.
  if (method != nullptr && std::strcmp(method, "OPTIONS") == 0) {
    finish(request, 204, "text/plain", "", 0);
    return;
  }
  finish(request, 200, "application/json", "null", 4);
}

WebKitWebView* view_for_automation(WebKitAutomationSession*, gpointer) { return main_view; }

// The application info has to be set while this signal is handled. The session keeps its own
// reference, so the local one is dropped.
void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quilo-bench-bare-window");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(view_for_automation), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  quilo::startup_mark("main");
  bool automation = false;
  // Scans the arguments before gtk_init, which may remove those it recognises.
  for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;
  gtk_init(&argc, &argv);
  quilo::startup_mark("startup");

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "quilo", serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", answer_ipc, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps requests to these schemes from being treated as insecure content, and
  // CORS-enabled lets the page send cross-origin requests to ipc.
  for (const char* scheme : {"quilo", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), nullptr);
  }

  // Both properties can be set only at construction. Without "web-context" the view would use the
  // default context, where neither scheme is registered.
  main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "is-controlled-by-automation", automation, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 660);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(main_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Only starts the load; the scheme callbacks run once gtk_main is turning.
  webkit_web_view_load_uri(main_view, "quilo://localhost/index.html");
  gtk_widget_show_all(window);
  quilo::startup_mark("window shown");
  // Runs once, as the loop begins to dispatch, so the mark shows when the loop starts handling
  // events rather than when gtk_main is called.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer) -> gboolean {
        quilo::startup_mark("loop");
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  gtk_main();
  return 0;
}

#include "shell/gtk/webview_window.hpp"

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/main_loop.hpp"

namespace quilo::shell::gtk {

namespace {

// The one call into the injected bridge. The messages travel as a JSON text
// argument (never spliced into the code): "[[id, value], ...]" in send order.
// The script checks the origin itself: a batch sent while the window leaves
// for an outside page can reach the web process after that page committed
// there, before the core hears of it.
constexpr std::string_view deliver_body =
    "if (location.origin !== 'quilo://localhost') return;"
    "for (const [id, value] of JSON.parse(batch)) window.__QUILO_IPC__.dispatch(id, value);";

std::string gone_text(const std::string& label) { return "window \"" + label + "\" is gone"; }

}  // namespace

WebviewWindow::WebviewWindow(std::string label, GtkWindow* window, WebKitWebView* web_view, bool app_window)
    : label_(std::move(label)),
      window_(GTK_WINDOW(g_object_ref(window))),
      web_view_(WEBKIT_WEB_VIEW(g_object_ref(web_view))),
      app_window_(app_window) {}

WebviewWindow::~WebviewWindow() {
  // The last reference may be dropped on a worker (a reply holding a weak
  // pointer that was locked there); GObject references go back on the main
  // loop, inside the posted work that owns them alone.
  auto references = std::make_shared<std::pair<GRef<WebKitWebView>, GRef<GtkWindow>>>(
      GRef<WebKitWebView>::adopt(web_view_), GRef<GtkWindow>::adopt(window_));
  if (!on_main_thread()) post_to_main([references = std::move(references)] {});
}

Result<void> WebviewWindow::on_main(std::function<void(WebviewWindow&)> operation) {
  if (!alive()) return fail(gone_text(label_));
  post_to_main([weak = weak_from_this(), operation = std::move(operation)] {
    auto self = weak.lock();
    if (self && self->alive()) operation(*self);
  });
  return {};
}

Result<void> WebviewWindow::show() {
  return on_main([](WebviewWindow& self) { gtk_widget_show_all(GTK_WIDGET(self.window_)); });
}

Result<void> WebviewWindow::set_focus() {
  return on_main([](WebviewWindow& self) {
    gtk_window_present(self.window_);
    gtk_widget_grab_focus(GTK_WIDGET(self.web_view_));
  });
}

Result<void> WebviewWindow::close() {
  return on_main([](WebviewWindow& self) { gtk_window_close(self.window_); });
}

Result<void> WebviewWindow::destroy() {
  return on_main([](WebviewWindow& self) { gtk_widget_destroy(GTK_WIDGET(self.window_)); });
}

void WebviewWindow::document_committed(bool app_page) {
  std::lock_guard lock(queue_mutex_);
  document_.fetch_add(1);
  app_document_.store(app_page);
  queue_.clear();
}

void WebviewWindow::queue_message(std::uint32_t id, std::string json_text, std::uint64_t document) {
  if (!alive() || document != document_.load()) return;
  std::lock_guard lock(queue_mutex_);
  queue_.push_back({id, std::move(json_text), document});
  if (drain_posted_) return;
  drain_posted_ = true;
  post_to_main([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->drain();
  });
}

void WebviewWindow::drain() {
  std::deque<Queued> batch;
  {
    std::lock_guard lock(queue_mutex_);
    batch.swap(queue_);
    drain_posted_ = false;
  }
  // Only the app's own pages get messages, and only those of their own
  // callbacks: a page reached by a link or a reload may define a bridge of its
  // own and reuse the numbers.
  if (batch.empty() || !alive() || !app_document_.load()) return;
  const std::uint64_t current = document_.load();
  std::string text = "[";
  for (const auto& [id, json_text, document] : batch) {
    if (document != current) continue;
    if (text.size() > 1) text += ',';
    text += '[';
    text += std::to_string(id);
    text += ',';
    text += json_text;
    text += ']';
  }
  if (text.size() == 1) return;
  text += ']';
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "batch", g_variant_new_string(text.c_str()));
  // One evaluation per batch keeps the order: WebKit runs the scripts of one
  // webview in the order they were sent.
  webkit_web_view_call_async_javascript_function(
      web_view_, deliver_body.data(), static_cast<gssize>(deliver_body.size()),
      g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebviewWindow::track(const std::shared_ptr<PendingCall>& call) {
  std::erase_if(pending_, [](const auto& weak) { return weak.expired(); });
  pending_.push_back(call);
}

void WebviewWindow::mark_destroyed() {
  if (!alive_.exchange(false)) return;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.clear();
  }
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& weak : pending) {
    if (auto call = weak.lock()) call->reject(gone_text(label_));
  }
}

}  // namespace quilo::shell::gtk

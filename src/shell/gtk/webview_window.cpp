#include "shell/gtk/webview_window.hpp"

#include <optional>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/main_loop.hpp"

namespace quilo::shell::gtk {

namespace {

// The one call into the injected bridge. The messages travel as a JSON text
// argument (never spliced into the code): "[id, value, id, value, ...]" in
// send order, flat so that parsing makes no array per message. It answers
// the milliseconds the page spent on them, which size the next batches.
// The script checks the origin itself: a batch sent while the window leaves
// for an outside page can reach the web process after that page committed
// there, before the core hears of it.
constexpr std::string_view deliver_body =
    "if (location.origin !== 'quilo://localhost') return;"
    "const start = performance.now();"
    "const messages = JSON.parse(batch);"
    "const ipc = window.__QUILO_IPC__;"
    "for (let i = 0; i < messages.length; i += 2) ipc.dispatch(messages[i], messages[i + 1]);"
    "return performance.now() - start;";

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
  // The new document's messages do not wait for a batch meant for the old one.
  delivering_ = false;
}

void WebviewWindow::queue_message(std::uint32_t id, std::string json_text, std::uint64_t document) {
  if (!alive() || document != document_.load()) return;
  std::lock_guard lock(queue_mutex_);
  queue_.push_back({id, std::move(json_text), document});
  post_drain();
}

// Queue lock held.
void WebviewWindow::post_drain() {
  if (drain_posted_ || delivering_ || queue_.empty()) return;
  drain_posted_ = true;
  post_to_main([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->drain();
  });
}

void WebviewWindow::drain() {
  std::deque<Queued> batch;
  std::size_t batch_bytes = 0;
  {
    std::lock_guard lock(queue_mutex_);
    drain_posted_ = false;
    // A burst (a development server printing thousands of lines) reaches the
    // page as several short tasks with frames between them, each as large as
    // the page has lately handled within a short task.
    const std::size_t budget = pace_.budget();
    while (!queue_.empty() && (batch.empty() || batch_bytes + queue_.front().json_text.size() <= budget)) {
      batch_bytes += queue_.front().json_text.size();
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    // Only the app's own pages get messages, and only those of their own
    // callbacks: a page reached by a link or a reload may define a bridge of
    // its own and reuse the numbers.
    if (batch.empty() || !alive() || !app_document_.load()) {
      queue_.clear();
      return;
    }
  }
  const std::uint64_t current = document_.load();
  std::string text = "[";
  text.reserve(batch_bytes + batch.size() * 12 + 2);
  for (const auto& [id, json_text, document] : batch) {
    if (document != current) continue;
    if (text.size() > 1) text += ',';
    text += std::to_string(id);
    text += ',';
    text += json_text;
  }
  if (text.size() == 1) {  // all for an older document: on to the rest
    std::lock_guard lock(queue_mutex_);
    post_drain();
    return;
  }
  text += ']';
  {
    std::lock_guard lock(queue_mutex_);
    delivering_ = true;
  }
  sent_bytes_ = text.size();
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "batch", g_variant_new_string(text.c_str()));
  // One evaluation per batch keeps the order: WebKit runs the scripts of one
  // webview in the order they were sent.
  webkit_web_view_call_async_javascript_function(
      web_view_, deliver_body.data(), static_cast<gssize>(deliver_body.size()),
      g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, &WebviewWindow::delivered,
      new std::weak_ptr<WebviewWindow>(weak_from_this()));
}

// Main thread: the batch has run (or failed, or its page is gone); the next
// one goes now.
void WebviewWindow::delivered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<WebviewWindow>> weak(static_cast<std::weak_ptr<WebviewWindow>*>(data));
  GError* error = nullptr;
  // The page's own time for the batch: the round trip would also count the
  // time both processes waited for the processor on a loaded machine.
  std::optional<double> spent_ms;
  if (auto* value =
          webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
    if (jsc_value_is_number(value)) spent_ms = jsc_value_to_double(value);
    g_object_unref(value);
  }
  if (error != nullptr) g_error_free(error);
  auto self = weak->lock();
  if (!self) return;
  if (spent_ms && *spent_ms >= 0)
    self->pace_.delivered(self->sent_bytes_,
                          std::chrono::microseconds(static_cast<std::int64_t>(*spent_ms * 1000)));
  {
    std::lock_guard lock(self->queue_mutex_);
    self->delivering_ = false;
    self->post_drain();
  }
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

#pragma once
// One GTK window holding one WebKit webview, known by its label. App windows
// ("main", "call") show the app's own pages and take IPC calls; other windows
// (the sign-in windows) are registered here only so that they can be found,
// shown, focused and destroyed by label.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/page_window.hpp"
#include "shell/delivery_pace.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::shell::gtk {

// A call still waiting for its answer; rejected when its webview goes away.
class PendingCall {
 public:
  virtual ~PendingCall() = default;
  virtual void reject(std::string text) = 0;
};

class WebviewWindow : public PageWindow, public std::enable_shared_from_this<WebviewWindow> {
 public:
  // Takes a reference on `window` and `web_view`; the window must already
  // contain the web view. Main thread only.
  WebviewWindow(std::string label, GtkWindow* window, WebKitWebView* web_view, bool app_window);
  ~WebviewWindow() override;

  std::string label() const override { return label_; }
  Result<void> show() override;
  Result<void> set_focus() override;
  Result<void> close() override;
  Result<void> destroy() override;

  // Runs `operation` on the main loop with the live window; fails with the
  // "window is gone" text when it was destroyed before the call.
  Result<void> on_main(std::function<void(WebviewWindow&)> operation);

  bool alive() const override { return alive_.load(); }
  bool app_window() const override { return app_window_; }
  WebviewWindow* webview_window() override { return this; }
  // Main thread only.
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

  // The document now shown: a number that grows with every committed
  // navigation (a reload too). Channels and listeners belong to the document
  // that registered them. Any thread.
  std::uint64_t document() const override { return document_.load(); }
  // Main thread, when a navigation commits: a new document, and whether it is
  // one of the app's own pages.
  void document_committed(bool app_page);

  // Queues one message for the page's `__QUILO_IPC__.dispatch(id, value)`;
  // `json_text` is one JSON value, `document` the document whose callback `id`
  // is. Any thread; never blocks; messages reach the page in the order they
  // were queued. Dropped once the window is gone, once that document is
  // gone, and whenever the window shows a page that is not the app's.
  void queue_message(std::uint32_t id, std::string json_text, std::uint64_t document) override;

  // Main thread: calls waiting for an answer from this webview.
  void track(const std::shared_ptr<PendingCall>& call);

  // Main thread, from the window's "destroy": rejects the waiting calls and
  // drops queued messages.
  void mark_destroyed();

 private:
  void drain();
  void post_drain();
  static void delivered(GObject* source, GAsyncResult* result, gpointer data);

  std::string label_;
  GtkWindow* window_;
  WebKitWebView* web_view_;
  bool app_window_;
  std::atomic<bool> alive_{true};

  std::atomic<std::uint64_t> document_{0};
  std::atomic<bool> app_document_{false};

  struct Queued {
    std::uint32_t id;
    std::string json_text;
    std::uint64_t document;
  };
  std::mutex queue_mutex_;
  std::deque<Queued> queue_;
  bool drain_posted_ = false;
  // A batch is in the web process and has not run yet: the next one waits
  // for it, so a stream of messages leaves the page time to draw.
  bool delivering_ = false;
  // Main thread: the size of batches, and the batch in the web process.
  DeliveryPace pace_;
  std::size_t sent_bytes_ = 0;

  std::vector<std::weak_ptr<PendingCall>> pending_;
};

}  // namespace quilo::shell::gtk

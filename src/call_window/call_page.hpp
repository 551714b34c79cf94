#pragma once
// The call window hosted in a Chromium-family browser: the browser started
// for it (call_browser.hpp), the page set up before it loads anything of the
// app (requests intercepted, the binding added, the bridge installed at
// document start), then the call page itself. Commands from the page reach
// `dispatch` only after the context check; answers, channel messages and
// events go back as data, never as code.
//
// open() blocks the calling thread (a task on the blocking pool).
// Errors: the texts of launch_call_browser(), the browser's own error of a
// failed set-up command, "The browser closed." (the browser is killed).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "browser/call_browser.hpp"
#include "browser/session.hpp"
#include "call_window/binding_call.hpp"
#include "call_window/interception.hpp"
#include "call_window/page_contexts.hpp"

namespace quilo::call_window {

class CallPage;

// Hands one checked command to the app's dispatcher; the answer goes back
// through page->answer(context, ...).
using Dispatch = std::function<void(BindingCall call, std::int64_t context, std::shared_ptr<CallPage> page)>;

struct CallPageOptions {
  browser::CallBrowserPlan plan;
  Serve serve;
  std::string bridge_script;
  std::string path;  // the call page's address under the call origin, e.g. "/call?id=1"
  Dispatch dispatch;
  // A close request from the window manager or the browser (its
  // "beforeunload" dialog): the page decides, as with the webview's close.
  std::function<void()> on_close_requested;
  // Once: the page's target went, the pipe ended or the browser exited.
  std::function<void()> on_closed;
  // Refused binding calls and dropped answers (no secret ever reaches it).
  std::function<void(const std::string&)> log;
};

class CallPage : public std::enable_shared_from_this<CallPage> {
 public:
  static Result<std::shared_ptr<CallPage>> open(CallPageOptions options);
  ~CallPage();
  CallPage(const CallPage&) = delete;
  CallPage& operator=(const CallPage&) = delete;

  // The answer of one command (json_answer / bytes_answer / error_answer) to
  // the context that sent it. Any thread; never blocks.
  void answer(std::int64_t context, const Json& answer);
  // One channel message or event for `__QUILO_IPC__.dispatch(id, value)`;
  // `json_text` is one JSON value. Queued and sent in batches, the next one
  // once the page has run the previous. Any thread; never blocks.
  void deliver(std::uint32_t id, std::string json_text);

  // Window operations (blocking; the browser's error text on failure). Sizes
  // and places are the browser's logical pixels; a size includes the
  // browser's own frame, as a window manager's would.
  Result<void> focus();
  // Sets the size (leaving a maximized or full-screen state); with `centre`
  // also the place, centred on the screen's work area.
  Result<void> set_bounds(int width, int height, bool centre);
  // Centred on the screen's work area at the present size.
  Result<void> centre();
  Result<void> set_fullscreen(bool on);
  struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::string state;  // "normal", "minimized", "maximized" or "fullscreen"
  };
  Result<WindowPlace> window_place();
  // What the page itself sees of its window.
  struct PageView {
    std::string title;
    bool focused = false;
    int width = 0;  // the page's viewport
    int height = 0;
    double scale = 1;  // device pixels per logical pixel
  };
  Result<PageView> page_view();

  // Kills the browser's whole group and waits for it.
  void destroy();
  bool closed() const { return closed_.load(); }
  pid_t browser_pid() const { return child_.pid(); }

  // For the set-up and tests: blocking protocol calls on the page, and the
  // value of an expression evaluated in it.
  browser::Session& session() { return *session_; }
  Result<Json> evaluate(const std::string& expression);

 private:
  CallPage(CallPageOptions options, browser::CallBrowser browser);
  Result<void> set_up();
  void on_event(const Json& event);
  void post(std::string method, Json params);
  void report_closed();
  std::string contexts_frame() const;
  Result<Json> window_for_target();
  Result<void> set_window(const Json& bounds);
  void run_deliveries();

  CallPageOptions options_;
  process::Child child_;
  std::shared_ptr<browser::DevtoolsSocket> pipe_;
  std::shared_ptr<browser::PendingTable> pending_;
  std::unique_ptr<browser::Session> session_;
  PageContexts contexts_;
  std::string target_;
  std::string page_session_;
  // Apart from the session's ids, and within the 32-bit ids the browser takes.
  std::atomic<std::uint64_t> next_post_{1'000'000'000};
  std::atomic<bool> closed_{false};
  std::mutex child_mutex_;

  struct Queued {
    std::uint32_t id;
    std::string json_text;
  };
  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<Queued> queue_;
  bool stopping_ = false;
  std::thread deliveries_;
};

}  // namespace quilo::call_window

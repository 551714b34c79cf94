#pragma once
// The call window hosted in a Chromium-family browser, for a webview that
// cannot hold a call (no peer connections). It is found by label, hears
// events and channel messages, and is focused, closed and destroyed like the
// webview windows; its page reaches the same command handler and plug-ins,
// with the "call" window's capabilities, through the browser's binding.
//
// A close from the window manager reaches the application's close request,
// so the page decides as with a webview window. The window counts as gone
// once its page, the debugging pipe or the browser itself is gone.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "call_window/call_page.hpp"
#include "call_window/page_host.hpp"
#include "shell/gtk/app_window.hpp"
#include "shell/gtk/page_window.hpp"

namespace quilo::shell::gtk {

struct BrowserWindowConfig {
  std::string label;
  std::string path;  // the call page under the call origin: "/call?id=..."
  std::filesystem::path executable;
  std::vector<std::string> extra_args;
};

class BrowserWindow : public PageWindow,
                      public call_window::CallPageHost,
                      public std::enable_shared_from_this<BrowserWindow> {
 public:
  // Launches the browser and loads the page; blocks, so it runs off the main
  // loop. The window is registered on the main loop once it is up.
  // Errors: those of CallPage::open.
  static Result<std::shared_ptr<BrowserWindow>> open(WindowFactory& factory,
                                                     const BrowserWindowConfig& config);

  std::string label() const override { return label_; }
  Result<void> show() override { return set_focus(); }
  Result<void> set_focus() override;
  Result<void> close() override;
  Result<void> destroy() override;

  bool alive() const override { return alive_.load(); }
  bool app_window() const override { return true; }
  // The page never leaves the call page: one document.
  std::uint64_t document() const override { return 1; }
  void queue_message(std::uint32_t id, std::string json_text, std::uint64_t document) override;
  // Through the browser's window commands, off the main loop. The browser
  // keeps its window resizable and never above other windows: asking
  // otherwise is refused.
  void read_window(std::function<void(Result<WindowFacts>)> done) override;
  void change_window(const WindowChange& change, std::function<void(Result<void>)> done) override;

  pid_t browser_pid() const;
  std::shared_ptr<call_window::CallPage> call_page() const override;
  WindowFactory& factory() { return factory_; }

  // Main loop: registers the window under its label and runs the commands
  // its page sent meanwhile. The window is destroyed when the label is taken.
  void take_place();

  BrowserWindow(WindowFactory& factory, std::string label) : factory_(factory), label_(std::move(label)) {}

 private:
  void dispatch(call_window::BindingCall call, std::int64_t context,
                const std::shared_ptr<call_window::CallPage>& page);
  void close_requested();
  void closed();
  void run(CommandCall command);
  std::shared_ptr<call_window::CallPage> live_page() const;

  WindowFactory& factory_;
  std::string label_;
  std::atomic<bool> alive_{true};
  mutable std::mutex page_mutex_;
  std::shared_ptr<call_window::CallPage> page_;
  // Main loop: commands that came before the window was registered (their
  // listeners and channels need it found by label).
  bool registered_ = false;
  std::vector<CommandCall> early_;
};

}  // namespace quilo::shell::gtk

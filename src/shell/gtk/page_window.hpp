#pragma once
// A window whose page the shell talks to: a GTK webview window, or the call
// window hosted in a Chromium-family browser where the webview cannot hold a
// call. Both are found by label, hear events and get channel messages the
// same way; only a webview window has toolkit widgets.
#include <cstdint>
#include <string>

#include "shell/shell_handle.hpp"

namespace quilo::shell::gtk {

class WebviewWindow;

class PageWindow : public ShellWindow {
 public:
  virtual bool alive() const = 0;
  // Shows the app's own pages and takes app commands.
  virtual bool app_window() const = 0;
  // The document now shown; channels and listeners belong to the document
  // that registered them. Any thread.
  virtual std::uint64_t document() const = 0;
  // One message for the page's `__QUILO_IPC__.dispatch(id, value)`, in order,
  // dropped once that document or the window is gone. Any thread; never blocks.
  virtual void queue_message(std::uint32_t id, std::string json_text, std::uint64_t document) = 0;
  // The webview window this is, if it is one.
  virtual WebviewWindow* webview_window() { return nullptr; }
};

}  // namespace quilo::shell::gtk

#pragma once
// A window whose page the shell talks to: a GTK webview window, or the call
// window hosted in a Chromium-family browser where the webview cannot hold a
// call. Both are found by label, hear events and get channel messages the
// same way; only a webview window has toolkit widgets.
#include <cstdint>
#include <functional>
#include <string>

#include "shell/shell_handle.hpp"

namespace quilo::shell::gtk {

class WebviewWindow;

// What the window commands report of a window the shell's toolkit does not
// hold (the call window in a browser). Sizes in logical pixels.
struct WindowFacts {
  std::string title;
  bool visible = true;
  bool focused = false;
  bool resizable = true;
  bool maximized = false;
  bool fullscreen = false;
  int inner_width = 0;  // the page's area
  int inner_height = 0;
  int outer_width = 0;  // the whole window, its frame included
  int outer_height = 0;
  double scale_factor = 1;
};

// A window command that changes such a window.
struct WindowChange {
  enum class Kind { center, size, fullscreen, resizable, always_on_top };
  Kind kind = Kind::center;
  int width = 0;  // size
  int height = 0;
  bool on = false;  // fullscreen, resizable, always_on_top
};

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

  // The window commands on a window that is not a webview window (a webview
  // window's run on its GtkWindow directly). The answer comes through `done`,
  // possibly later and on another thread; what the window cannot do is
  // refused with a text that says so.
  virtual void read_window(std::function<void(Result<WindowFacts>)> done) {
    done(fail("window \"" + label() + "\" cannot tell its state"));
  }
  virtual void change_window(const WindowChange&, std::function<void(Result<void>)> done) {
    done(fail("window \"" + label() + "\" cannot be changed"));
  }
};

}  // namespace quilo::shell::gtk

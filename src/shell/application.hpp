#pragma once
// The application builder and the running application, as `main` sees them.
// No toolkit types here: the GTK + WebKitGTK backend implements it in gtk/
// (application.cpp). Start-up goes: make a Builder, attach handlers and state, build the
// context, `build()`, then `run()` until the process exits.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "shell/assets.hpp"
#include "shell/command_call.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::shell {

// One webview window. Sizes are logical pixels.
struct WindowConfig {
  std::string label;
  std::string url;  // an app page ("index.html", "/call") or a full quilo://localhost URL
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool center = false;
  bool resizable = true;
  bool always_on_top = false;
  bool visible = true;
  bool focus = true;
};

// The embedded front end the app scheme serves, and the two scripts injected
// at document start into the top frame of every app page; the call window
// hosted in a browser gets the call bridge instead.
struct AppAssets {
  std::function<std::optional<assets::Served>(std::string_view request_path)> serve;
  std::string_view bridge_script;
  std::string_view opener_script;
  std::string_view call_bridge_script;
};

// What the build gives the shell: who the application is, its one configured
// window and the embedded front end.
struct AppContext {
  std::string bundle_id;                       // the D-Bus application id and the XDG folder name
  std::string product_name;                    // "Quilo"
  std::string version;                         // "0.0.53"
  std::vector<std::string> deep_link_schemes;  // URLs with these schemes are launch links
  WindowConfig main_window;
  AppAssets assets;
  std::string updater_endpoint;  // the release host's manifest URL
  std::string updater_pubkey;    // the release key: base64 of a minisign public-key file
};

enum class WindowEventKind { close_requested, destroyed, focused, unfocused };

// The event a page gets, with no payload, when its window is asked to close
// while the page listens for it (emitted to that window only). The window
// then stays: the page closes it itself when it agrees. Without a listener
// the window closes as usual.
inline constexpr std::string_view window_close_request_event = "window-close-requested";

// One event of the event loop. `exit_requested` may be held back with
// `hold()`; `exit` is final: the loop ends right after the handler returns.
class LoopEvent {
 public:
  enum class Kind { exit_requested, exit };
  explicit LoopEvent(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  void hold() { held_ = true; }
  bool held() const { return held_; }

 private:
  Kind kind_;
  bool held_ = false;
};

// Called in the running instance when the application is launched again:
// the second launch's arguments and working folder.
using SecondLaunchHandler =
    std::function<void(ShellHandle&, const std::vector<std::string>& args, const std::string& cwd)>;
// The application's handler of named (non plug-in) commands; false = unknown.
using CommandHandler = std::function<bool(CommandCall call, ShellHandle&)>;
using SetupRoutine = std::function<Result<void>(ShellHandle&, const AppContext&)>;
using WindowEventHandler = std::function<void(ShellHandle&, ShellWindow&, WindowEventKind)>;
using LoopEventHandler = std::function<void(ShellHandle&, LoopEvent&)>;
// Plug-ins register their commands (and page scripts) when the application is
// built, in the order they were added to the builder.
using PluginInit = std::function<Result<void>(ShellHandle&)>;

class Application;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // The handle commands will see; state registered here (`manage`) lives as
  // long as the process.
  ShellHandle& handle();

  Builder& single_instance(SecondLaunchHandler on_second_launch);
  Builder& commands(CommandHandler handler);
  Builder& plugin(std::string name, PluginInit init);
  // Remembers and restores the geometry of the windows the filter accepts,
  // in ".window-state.json" under the configuration folder.
  Builder& window_state(std::function<bool(std::string_view label)> remember);
  Builder& setup(SetupRoutine routine);
  Builder& window_events(WindowEventHandler handler);
  // Lets WebKitWebDriver drive the main window (builds with automation only).
  Builder& automation(bool allowed);

  // Fails with "error while building the Quilo app: ..." when the toolkit
  // cannot start (no display, bad application id).
  Result<std::unique_ptr<Application>> build(AppContext context, int argc, char** argv);

  // What the builder collected; the running application takes it over.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

class Application {
 public:
  virtual ~Application() = default;
  // Runs the event loop until the application exits; answers the exit status.
  // In a second launch it hands the arguments to the running instance and
  // answers at once.
  virtual int run(LoopEventHandler on_loop_event) = 0;
  virtual ShellHandle& handle() = 0;
};

// Asks the running application to exit, as Ctrl+Q does: the loop-event
// handler sees `exit_requested` first and may hold it back. Any thread.
void request_exit(int status = 0);

// Ends the running application with `status` without asking: the loop-event
// handler sees only `exit` (the exit stops), windows close, the loop ends.
// Any thread.
void exit_now(int status);

}  // namespace quilo::shell

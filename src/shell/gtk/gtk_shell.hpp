#pragma once
// The ShellHandle of the running application: the XDG folders of the bundle
// id, the windows by label, the pages' event listeners and the file-system
// scope (managed state `FsScope`, which the dialog plug-in widens).
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "shell/fs_scope.hpp"
#include "shell/application.hpp"
#include "shell/gtk/event_hub.hpp"
#include "shell/gtk/webview_window.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::shell::gtk {

// The XDG folders of an application: data, config and cache under
// $XDG_*_HOME/<bundle id>, logs under the data folder, Downloads from the
// desktop's user folders or else $HOME/Downloads.
Folders xdg_folders(std::string_view bundle_id);

class GtkShell : public ShellHandle {
 public:
  // Sets the folders and registers the file-system scope over them.
  void configure(const AppContext& context);
  const AppContext& context() const { return context_; }

  const Folders& folders() const override { return folders_; }
  void emit(std::string_view event, const Json& payload) override { events_.emit(event, payload); }
  std::shared_ptr<ShellWindow> window(std::string_view label) override;
  std::vector<std::shared_ptr<ShellWindow>> windows() override;
  bool path_allowed(const std::filesystem::path& path) const override;

  // Windows by label, webview windows and the browser-hosted call window
  // alike. `add_window` refuses a label already in use.
  Result<void> add_window(const std::shared_ptr<PageWindow>& window);
  void remove_window(const PageWindow& window);
  std::shared_ptr<PageWindow> find_window(std::string_view label);
  // Only a webview window with this label.
  std::shared_ptr<WebviewWindow> find_webview(std::string_view label);
  std::shared_ptr<WebviewWindow> find_by_view(WebKitWebView* web_view);
  std::vector<std::shared_ptr<PageWindow>> all_windows();

  // The application's handler of named commands, for pages that do not reach
  // the core through the app scheme (the browser-hosted call window).
  void set_commands(CommandHandler commands) { commands_ = std::move(commands); }
  const CommandHandler& commands() const { return commands_; }

  EventHub& events() { return events_; }

 private:
  AppContext context_;
  Folders folders_;
  EventHub events_;
  std::mutex windows_mutex_;
  std::vector<std::shared_ptr<PageWindow>> windows_;
  CommandHandler commands_;
};

}  // namespace quilo::shell::gtk

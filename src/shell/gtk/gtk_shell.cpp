/*
 * Holds what the running application shares: its folders, the file-system scope built from them,
 * and the list of open windows. The lookups take the windows mutex and hand out shared pointers or
 * copies of the list, so callers work on the results without the lock. configure has to run before
 * the folders and the path check are of use.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <glib.h>

#include <algorithm>

namespace quilo::shell::gtk {

Folders xdg_folders(std::string_view bundle_id) {
  namespace fs = std::filesystem;
  Folders folders;
  folders.home = g_get_home_dir();
  folders.app_data = fs::path(g_get_user_data_dir()) / bundle_id;
  folders.app_config = fs::path(g_get_user_config_dir()) / bundle_id;
  // Local data has no folder of its own here: both names give the same path.
  folders.app_local_data = folders.app_data;
  folders.app_cache = fs::path(g_get_user_cache_dir()) / bundle_id;
  folders.app_log = folders.app_data / "logs";
  // Without a user-dirs file GLib answers nothing or the home folder itself.
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // With home /home/ana, an answer of /home/ana is passed over and /home/ana/Downloads is used, so
  // the whole home folder does not count as Downloads.
  if (downloads != nullptr && fs::path(downloads) != folders.home) {
    folders.downloads = downloads;
  } else {
    folders.downloads = folders.home / "Downloads";
  }
  return folders;
}

void GtkShell::configure(const AppContext& context) {
  context_ = context;
  folders_ = xdg_folders(context.bundle_id);
  // The scope is built from folders_, so the folders must be set first.
  manage(std::make_shared<FsScope>(folders_));
}

bool GtkShell::path_allowed(const std::filesystem::path& path) const {
  auto scope = state<FsScope>();
  // With no scope registered, every path is refused.
  return scope && scope->allowed(path);
}

std::shared_ptr<ShellWindow> GtkShell::window(std::string_view label) { return find_window(label); }

std::vector<std::shared_ptr<ShellWindow>> GtkShell::windows() {
  std::lock_guard lock(windows_mutex_);
  return {windows_.begin(), windows_.end()};
}

Result<void> GtkShell::add_window(const std::shared_ptr<PageWindow>& window) {
  std::lock_guard lock(windows_mutex_);
  // The search and the insertion share one lock, so two windows cannot both claim a label.
  for (const auto& known : windows_) {
    if (known->label() == window->label()) {
      return fail("a window with the label \"" + window->label() + "\" already exists");
    }
  }
  windows_.push_back(window);
  return {};
}

void GtkShell::remove_window(const PageWindow& window) {
  {
    std::lock_guard lock(windows_mutex_);
    // Matched by identity, not label, so a window that add_window refused cannot remove the one
    // holding its label.
    std::erase_if(windows_, [&](const auto& known) { return known.get() == &window; });
  }
  // Called after the windows lock is released, so the hub's mutex is not taken while holding it.
  events_.forget(window);
}

std::shared_ptr<PageWindow> GtkShell::find_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

std::shared_ptr<WebviewWindow> GtkShell::find_webview(std::string_view label) {
  // find_window takes the mutex itself; locking it here as well would deadlock, as it is not
  // recursive.
  auto window = find_window(label);
  if (!window || window->webview_window() == nullptr) return nullptr;
  // Shares ownership with the page window while pointing at its webview side, so holding the
  // result keeps the whole window alive.
  return std::shared_ptr<WebviewWindow>(window, window->webview_window());
}

std::shared_ptr<WebviewWindow> GtkShell::find_by_view(WebKitWebView* web_view) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& window : windows_) {
    auto* webview = window->webview_window();
    if (webview != nullptr && webview->web_view() == web_view)
      return std::shared_ptr<WebviewWindow>(window, webview);
  }
  return nullptr;
}

std::vector<std::shared_ptr<PageWindow>> GtkShell::all_windows() {
  std::lock_guard lock(windows_mutex_);
  return windows_;
}

}  // namespace quilo::shell::gtk

#pragma once
// What commands and handlers see of the running application. Commands never
// touch the toolkit: every window operation here is posted to the main loop.
#include <any>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace quilo::shell {

// The per-user platform folders (XDG on Linux). `app_data` is
// $XDG_DATA_HOME/<bundle id>; `downloads` is the user's Downloads folder,
// $HOME/Downloads when the desktop names none.
struct Folders {
  std::filesystem::path home;
  std::filesystem::path app_data;
  std::filesystem::path app_config;
  std::filesystem::path app_local_data;
  std::filesystem::path app_cache;
  std::filesystem::path app_log;
  std::filesystem::path downloads;
};

// A native window with its webview, found by label ("main", "call",
// "sign-in-<n>"). Operations are requests to the main loop; they report
// failure only when the window is already gone.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual std::string label() const = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> close() = 0;    // a close request, as the user's close button
  virtual Result<void> destroy() = 0;  // gone at once, no request
};

class ShellHandle {
 public:
  virtual ~ShellHandle() = default;

  virtual const Folders& folders() const = 0;

  // Global event from the core to every window of the front end.
  virtual void emit(std::string_view event, const Json& payload) = 0;

  virtual std::shared_ptr<ShellWindow> window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<ShellWindow>> windows() = 0;

  // The file-system scope's test: whether the front end may reach this path
  // (the per-application folders, and folders the user picked in this run).
  virtual bool path_allowed(const std::filesystem::path& path) const = 0;

  // Managed state: one value per type, registered once at start.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    state_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto found = state_.find(std::type_index(typeid(T)));
    if (found == state_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(found->second);
  }

 private:
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::any> state_;
};

}  // namespace quilo::shell

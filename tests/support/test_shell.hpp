/*
 * Lets a test run code that talks to a shell and then see what that code did. The test sets the
 * scene with add_window and allow, the code under test goes through the overridden ShellHandle
 * methods, and events and actions hand back copies of what was recorded. The shell and each window
 * guard their own lists with their own mutex, so recording and inspecting may happen on different
 * threads.
 */
#pragma once
// A ShellHandle for native tests: real folders under a private temporary
// folder, global events recorded, windows that exist only as labels.
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell_handle.hpp"
#include "support/temp_dir.hpp"

namespace quilo::testing {

class TestWindow : public shell::ShellWindow {
 public:
  explicit TestWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  Result<void> show() override { return record("show"); }
  Result<void> set_focus() override { return record("set_focus"); }
  Result<void> close() override { return record("close"); }
  Result<void> destroy() override { return record("destroy"); }
  std::vector<std::string> actions() const {
    std::lock_guard lock(mutex_);
    return actions_;
  }

 private:
  // Every window action ends here and succeeds. close and destroy only add their names, so the
  // window stays in the shell's list afterwards.
  Result<void> record(std::string action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
    return {};
  }
  std::string label_;
  mutable std::mutex mutex_;
  std::vector<std::string> actions_;
};

class TestShell : public shell::ShellHandle {
 public:
  TestShell() {
    folders_.home = dir_.path() / "home";
    folders_.app_data = dir_.path() / "data" / "app.quilo.test";
    folders_.app_config = dir_.path() / "config" / "app.quilo.test";
    folders_.app_local_data = folders_.app_data;
    folders_.app_cache = dir_.path() / "cache" / "app.quilo.test";
    folders_.app_log = folders_.app_data / "logs";
    folders_.downloads = folders_.home / "Downloads";
    // app_local_data exists as well, being the same path as app_data; app_cache and app_log are
    // not created here.
    for (const auto* folder :
         {&folders_.home, &folders_.app_data, &folders_.app_config, &folders_.downloads}) {
      std::filesystem::create_directories(*folder);
    }
  }

  const shell::Folders& folders() const override { return folders_; }

  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }

  std::shared_ptr<shell::ShellWindow> window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    for (auto& window : windows_) {
      // With duplicate labels the window added first wins. No window lock is needed, since label_
      // keeps its value after construction.
      if (window->label() == label) return window;
    }
    return nullptr;
  }
  std::vector<std::shared_ptr<shell::ShellWindow>> windows() override {
    std::lock_guard lock(mutex_);
    return {windows_.begin(), windows_.end()};
  }
  std::shared_ptr<TestWindow> add_window(std::string label) {
    auto window = std::make_shared<TestWindow>(std::move(label));
    std::lock_guard lock(mutex_);
    windows_.push_back(window);
    return window;
  }

  bool path_allowed(const std::filesystem::path& path) const override {
    std::lock_guard lock(mutex_);
    for (const auto& allowed : allowed_) {
      // Covers the folder itself and its direct children only: with /a allowed, /a/b passes but
      // /a/b/c does not.
      if (path == allowed || path.parent_path() == allowed) return true;
    }
    return false;
  }
  void allow(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    allowed_.push_back(std::move(folder));
  }

  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;
  shell::Folders folders_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
  std::vector<std::shared_ptr<TestWindow>> windows_;
  std::vector<std::filesystem::path> allowed_;
};

}  // namespace quilo::testing

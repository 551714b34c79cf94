/*
 * Launches the fixture application and follows it from outside through a shared report file.
 * FixtureHome holds the temporary folder and reads the report; FixtureApp points a child process
 * at that folder through environment variables and controls its life. A test usually waits for a
 * named entry first and then for the exit. Declare the home before the app, so that the app's
 * destructor stops the process while the folder object still exists.
 */
#pragma once
// Runs quilo_fixture_app as a real child process under the test's display
// and D-Bus session (scripts/with-display), with its own home and XDG
// folders, and reads what its pages and exit stops report.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "process/child.hpp"
#include "support/temp_dir.hpp"

namespace quilo::testing {

inline const std::filesystem::path fixture_app_path =
    std::filesystem::path(QUILO_BINARY_DIR) / "tests" / "shell_gtk" / "quilo_fixture_app";

// The folders one or more launches share (a second launch must find the first).
class FixtureHome {
 public:
  FixtureHome() { std::filesystem::create_directories(dir_.path() / "home"); }
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path config(const std::string& bundle) const { return dir_.path() / "config" / bundle; }
  std::filesystem::path report_file() const { return dir_.path() / "report.jsonl"; }

  // Reads the whole report again on each call, so entries come in the order they were written. A
  // file that does not exist yet gives an empty list, while a line that is not JSON throws.
  std::vector<Json> entries() const {
    std::vector<Json> out;
    std::ifstream in(report_file());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(Json::parse(line));
    }
    return out;
  }
  std::vector<Json> entries_named(const std::string& name) const {
    std::vector<Json> out;
    for (auto& entry : entries()) {
      if (entry.value("name", "") == name) out.push_back(entry["value"]);
    }
    return out;
  }
  // Polls the report until `count` entries of `name` are there or the limit passes.
  std::optional<Json> wait_for(const std::string& name,
                               std::chrono::milliseconds limit = std::chrono::seconds(60),
                               std::size_t count = 1) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto found = entries_named(name);
      // Counting starts at 1: with count 2 the second entry of that name, found[1], is returned,
      // even if more have arrived.
      if (found.size() >= count) return found[count - 1];
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  TempDir dir_;
};

// One launch of the application. Several may use the same FixtureHome, and their entries then land
// in the same report.
class FixtureApp {
 public:
  FixtureApp(const FixtureHome& home, std::vector<std::string> args,
             const std::string& bundle = "app.quilo.fixture",
             std::vector<std::pair<std::string, std::string>> extra_env = {}) {
    process::Command command;
    command.program = fixture_app_path;
    command.args = std::move(args);
    command.env.set("HOME", (home.root() / "home").string());
    command.env.set("XDG_DATA_HOME", (home.root() / "data").string());
    command.env.set("XDG_CONFIG_HOME", (home.root() / "config").string());
    command.env.set("XDG_CACHE_HOME", (home.root() / "cache").string());
    command.env.set("QUILO_TEST_REPORT", home.report_file().string());
    command.env.set("QUILO_TEST_BUNDLE_ID", bundle);
    command.env.set("ASAN_OPTIONS", "detect_leaks=0");
    // Applied after the settings above, so a test can add variables such as
    // QUILO_TEST_DAMAGED_RELEASE_KEY.
    for (auto& [name, value] : extra_env) command.env.set(name, value);
    command.out = process::Stdio::inherit;
    command.err = process::Stdio::inherit;
    auto child = process::spawn(std::move(command));
    // A constructor has no result to return, so a failed start is thrown and no half-made object
    // remains.
    if (!child) throw std::runtime_error("cannot start the fixture app: " + child.error());
    child_.emplace(std::move(*child));
  }
  ~FixtureApp() {
    // Once a process is reaped its number may go to another one, so only an unreaped child is
    // killed. The wait then reaps it.
    if (child_ && !child_->reaped()) {
      child_->kill();
      (void)child_->wait();
    }
  }

  // Call it only before wait_exit has returned a status, since the pid is no longer this process's
  // own after that.
  void signal(int number) const { ::kill(child_->pid(), number); }

  // The exit status once the process ended within the limit.
  std::optional<process::ExitStatus> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto status = child_->try_wait();
      // A failed query gives the same empty result as a passed limit. After a timeout the process
      // keeps running until the destructor kills it.
      if (!status) return std::nullopt;
      if (*status) return **status;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  std::optional<process::Child> child_;
};

}  // namespace quilo::testing

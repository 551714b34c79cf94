#pragma once
// The stand-in `claude` on PATH for one test, with its settings and records.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quilo::testing {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\0', start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(QUILO_SOURCE_DIR) / "tests" / "fixtures" / "claude" / name;
}

// Puts testing/fake-claude first on the app's PATH and records its calls in a
// private folder. The login shell is /bin/false (it prints no PATH), so the
// inherited PATH alone is searched.
class FakeClaude {
 public:
  FakeClaude()
      : path_("PATH", std::string(QUILO_SOURCE_DIR) + "/testing/fake-claude:" + inherited_path()),
        log_("FAKE_CLAUDE_LOG", (dir_.path() / "log").string()) {}

  void set(const std::string& name, const std::string& value) {
    settings_.emplace_back(std::make_unique<ScopedEnv>(name, value));
  }
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path log() const { return dir_.path() / "log"; }

  // The calls made so far, in order.
  int calls() const {
    int n = 0;
    while (std::filesystem::exists(log() / (std::to_string(n + 1) + ".args"))) ++n;
    return n;
  }
  std::vector<std::string> args(int call) const {
    return split_nul(read_text(log() / (std::to_string(call) + ".args")));
  }
  std::map<std::string, std::string> env(int call) const {
    std::map<std::string, std::string> vars;
    for (const auto& entry : split_nul(read_text(log() / (std::to_string(call) + ".env")))) {
      auto equals = entry.find('=');
      if (equals != std::string::npos) vars[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return vars;
  }
  std::string stdin_of(int call) const { return read_text(log() / (std::to_string(call) + ".stdin")); }

 private:
  static std::string inherited_path() {
    const char* path = ::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
  }
  TempDir dir_;
  ScopedEnv path_;
  ScopedEnv log_;
  std::vector<std::unique_ptr<ScopedEnv>> settings_;
};

}  // namespace quilo::testing

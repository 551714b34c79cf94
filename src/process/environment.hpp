#pragma once
// The environment a child starts with: a copy of the application's own,
// changed by the caller before the start. Names and values are bytes as the
// system holds them; nothing is re-encoded.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilo::process {

class Environment {
 public:
  // The application's environment as it is at this moment.
  static Environment inherited();
  // No variables at all.
  static Environment empty() { return Environment{}; }

  // Sets or replaces `name`; later calls win, as with several pairs in order.
  void set(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  void remove_if(const std::function<bool(std::string_view name)>& doomed);
  std::optional<std::string> get(std::string_view name) const;

  // "NAME=VALUE" texts in the order the variables were first set.
  std::vector<std::string> entries() const;

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

}  // namespace quilo::process

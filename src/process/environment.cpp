/*
 * Holds variables as an ordered list of name and value pairs, filled from the process's `environ`
 * or left empty, edited by linear search, and finally joined back into texts for a child's start.
 */
#include "process/environment.hpp"

#include <algorithm>
#include <cstring>

extern char** environ;

namespace quilo::process {

Environment Environment::inherited() {
  Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // The first "=" splits, so `A=b=c` gives the name `A` and the value `b=c`.
    auto equals = text.find('=');
    // An entry without "=" cannot be passed on meaningfully; the system's own
    // exec would hand it over, but no program can read it as a variable.
    if (equals == std::string_view::npos) continue;
    env.vars_.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return env;
}

void Environment::set(std::string_view name, std::string_view value) {
  for (auto& [key, current] : vars_) {
    if (key == name) {
      // Replaced in place, so the variable keeps its position in `entries`.
      current = value;
      return;
    }
  }
  vars_.emplace_back(std::string(name), std::string(value));
}

void Environment::remove(std::string_view name) {
  // Erases every match, since `inherited` copies a repeated name as often as it occurs; an absent
  // name changes nothing.
  std::erase_if(vars_, [&](const auto& var) { return var.first == name; });
}

void Environment::remove_if(const std::function<bool(std::string_view)>& doomed) {
  std::erase_if(vars_, [&](const auto& var) { return doomed(var.first); });
}

std::optional<std::string> Environment::get(std::string_view name) const {
  for (const auto& [key, value] : vars_) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> out;
  out.reserve(vars_.size());
  for (const auto& [key, value] : vars_) out.push_back(key + "=" + value);
  return out;
}

}  // namespace quilo::process

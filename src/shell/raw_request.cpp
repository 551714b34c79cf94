/*
 * Keeps a request's headers as a list of pairs and finds them without regard to case, since add
 * and get both lower the name first.
 */
#include "shell/raw_request.hpp"

#include <algorithm>
#include <cctype>

namespace quilo::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

void Headers::add(std::string name, std::string value) {
  entries_.emplace_back(lower(name), std::move(value));
}

std::optional<std::string_view> Headers::get(std::string_view name) const {
  const std::string key = lower(name);
  for (const auto& [entry_name, value] : entries_) {
    // When a name was added twice, the first entry wins. The view points into entries_, so a later
    // add may invalidate it.
    if (entry_name == key) return std::string_view(value);
  }
  return std::nullopt;
}

std::string RawRequest::header_text(std::string_view name) const {
  auto value = headers.get(name);
  if (!value) return {};
  for (unsigned char c : *value) {
    const bool visible = (c >= 0x20 && c < 0x7f) || c == '\t';
    if (!visible) return {};
  }
  return std::string(*value);
}

}  // namespace quilo::shell

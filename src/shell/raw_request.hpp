#pragma once
// Commands that take file contents receive the raw body with the request's
// headers; their parameters travel in headers named "x-...".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"

namespace quilo::shell {

// Header names are kept in lower case; values as the page sent them.
class Headers {
 public:
  void add(std::string name, std::string value);
  std::optional<std::string_view> get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& all() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

struct RawRequest {
  // The body when the page sent raw bytes; empty when it sent a JSON argument
  // object instead (the command then answers "expected the file's bytes").
  std::optional<Bytes> body;
  Headers headers;

  // A header's value as text: absent, or holding any byte that is not visible
  // ASCII or a tab, counts as empty.
  std::string header_text(std::string_view name) const;
};

}  // namespace quilo::shell

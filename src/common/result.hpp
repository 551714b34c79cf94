#pragma once
// Errors as values. The error is the one user-facing text the front end shows
// (or, for values a developer supplies, the English validation text).
#include <expected>
#include <string>
#include <utility>

namespace quilo {

template <class T>
using Result = std::expected<T, std::string>;

// Shorthand for the failing side: `return fail("the prompt is empty");`
inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace quilo

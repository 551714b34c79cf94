#pragma once
// claude_status: {"installed": false}, or {"installed": true, "loggedIn": bool,
// "version": first line of `claude --version` trimmed, or null}. Never fails:
// a slow or broken answer gives a null version or loggedIn false.
#include <optional>
#include <string>

#include "common/json.hpp"

namespace quilo::claude {

Json status();

// The two readings, for the parts of the answer.
Json version_of(const std::optional<std::string>& output);
bool logged_in_of(const std::optional<std::string>& output);

}  // namespace quilo::claude

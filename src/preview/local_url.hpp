#pragma once
// Finding a development server's local address in one line of its output.
//
// local_url(line) -> the first "http://localhost:...", else "http://127.0.0.1:...",
//   else "http://[::1]:..." address of the line once terminal escape sequences
//   are removed; it ends before white space, '"', '\'' or ')', and trailing
//   full stops and commas are cut. Nothing when none of the three occurs.
#include <optional>
#include <string>
#include <string_view>

namespace quilo::preview {

std::optional<std::string> local_url(std::string_view line);

}  // namespace quilo::preview

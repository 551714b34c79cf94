#pragma once
// What a sign-in window lets its page do, and the check of the address it
// opens with. Toolkit-free.
//
// check_url(text): parses the text as a URL (the WHATWG rules for the parts
//   that matter here) and requires the https scheme. Errors:
//     "relative URL without a base"   no scheme
//     "empty host", "invalid port number", "invalid domain character",
//     "invalid IPv6 address"          a web address that does not parse
//     "Not a web address: <text>"     any other scheme (the text as received)
//
// judge(target, callback_scheme, kind):
//   callback  the target's scheme equals the callback scheme byte for byte
//             (any kind of navigation)
//   allow     a top-level navigation to https; a subframe loading https,
//             about:blank or about:srcdoc (sign-in pages build frames so)
//   block     everything else, new-window requests included: the sign-in
//             window never opens further windows
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quilo::signin {

enum class NavigationKind { top_level, subframe, new_window };
enum class Verdict { allow, block, callback };

Result<void> check_url(std::string_view text);

// The scheme of an absolute URL as the webview reports it (before the first
// ":"), empty when it has none.
std::string_view scheme_of(std::string_view url);

Verdict judge(std::string_view target_url, std::string_view callback_scheme, NavigationKind kind);

}  // namespace quilo::signin

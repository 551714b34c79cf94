#pragma once
// Whether the page's security policy lets the call page load an address that
// is not its own: the sources of the directive for that kind of request (or
// of default-src when the policy has none) are matched against the address.
// Scheme sources ("https:", "blob:") match the scheme; host sources
// ("https://*.quilo.app", "wss://api.quilo.app:8443") match scheme, host
// (a leading "*." any subdomain) and port (the scheme's default when none is
// given). Keywords ('self', 'unsafe-inline', ...) allow no other address.
#include <span>
#include <string_view>

#include "app_context.hpp"

namespace quilo::call_window {

// `directive` is e.g. "img-src"; `directives` as generated from the policy.
bool policy_allows(std::span<const app_context::CspDirective> directives, std::string_view directive,
                   std::string_view url);

// The directive that governs a request of the debugging protocol's
// `resourceType` ("Image", "Font", "Stylesheet", "Document" for a frame, ...).
std::string_view directive_for(std::string_view resource_type);

}  // namespace quilo::call_window

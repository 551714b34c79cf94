#pragma once
// The security policy sent with every page: the configured directives with
// the build's script hashes added to script-src after "'self'". style-src and
// every other directive stay exactly as configured.
#include <span>
#include <string>
#include <string_view>

#include "app_context.hpp"

namespace quilo::shell::assets {

std::string complete_policy(std::span<const app_context::CspDirective> directives,
                            std::span<const std::string_view> script_hashes);

}  // namespace quilo::shell::assets

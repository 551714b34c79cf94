/*
 * Joins the directives in the given order with "; " and appends the script hashes, each after a
 * space, to the sources of script-src; without that directive the hashes go unused.
 */
#include "shell/asset_policy.hpp"

namespace quilo::shell::assets {

std::string complete_policy(std::span<const app_context::CspDirective> directives,
                            std::span<const std::string_view> script_hashes) {
  std::string policy;
  for (const auto& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    policy += ' ';
    policy += directive.sources;
    if (directive.name == "script-src") {
      for (std::string_view hash : script_hashes) {
        policy += ' ';
        policy += hash;
      }
    }
  }
  return policy;
}

}  // namespace quilo::shell::assets

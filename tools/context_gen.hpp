#pragma once
// The application context header, from the build settings and app-context/
// (window.json, csp.json, capabilities.json). Every value is checked here so
// that a bad setting stops the build rather than the app. Errors name the file
// and the setting: a missing or empty text setting, a shop id that is not
// numeric, a release key that is not the 152-character text of a minisign
// public key file, an api_url without a host, a policy source with an unknown
// placeholder, a window.json member missing or of the wrong kind.
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace quilo::tools {

Result<std::string> generate_context_header(const std::filesystem::path& settings_file,
                                            const std::filesystem::path& folder);

}  // namespace quilo::tools

#pragma once
// The archive's build settings as the install suites see them: a platform key
// and a release host that each test sets (release_settings.cpp replaces the
// product's build_settings.cpp in those suites).
#include <optional>
#include <string>

namespace quilo::testing {

struct ReleaseSettings {
  std::optional<std::string> platform_key = "linux-x86_64";
  std::string host;        // "https://127.0.0.1:<port>"
  std::string public_key;  // base64 of the public-key file
  std::string ca_file;
};

ReleaseSettings& release_settings();

}  // namespace quilo::testing

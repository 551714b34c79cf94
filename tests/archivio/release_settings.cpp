// Linked into the install suites in place of the product's build settings.
#include "archivio/release_settings.hpp"

#include "archivio/build_settings.hpp"

namespace quilo {

testing::ReleaseSettings& testing::release_settings() {
  static ReleaseSettings settings;
  return settings;
}

std::optional<std::string> archivio::platform_key() { return testing::release_settings().platform_key; }
std::string archivio::manifest_url() { return testing::release_settings().host + "/archivio/manifest.json"; }
std::string archivio::release_public_key() { return testing::release_settings().public_key; }
std::string archivio::release_ca_file() { return testing::release_settings().ca_file; }

}  // namespace quilo

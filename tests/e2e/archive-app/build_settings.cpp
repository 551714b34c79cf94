// The archive's build settings of the app built for the archive's end-to-end
// suite: a platform key, and the release host the suite starts on this
// machine over https (its certificate comes from the test CA in the system
// trust store). Linked in place of the product's build_settings.cpp.
#include "archivio/build_settings.hpp"

#include <app_context.hpp>

namespace quilo::archivio {

std::optional<std::string> platform_key() { return std::string("linux-x86_64"); }

std::string manifest_url() {
  return "https://localhost:" QUILO_ARCHIVE_RELEASE_PORT "/archivio/manifest.json";
}

// The test signing key's public half (release_public_key of the test context).
std::string release_public_key() { return std::string(app_context::release_public_key); }

std::string release_ca_file() { return {}; }

}  // namespace quilo::archivio

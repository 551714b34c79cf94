#include "archivio/build_settings.hpp"

namespace quilo::archivio {

std::optional<std::string> platform_key() {
  std::string key = QUILO_ARCHIVIO_PLATFORM;
  if (key.empty()) return std::nullopt;
  return key;
}

std::string manifest_url() { return std::string(QUILO_RELEASE_HOST) + "/archivio/manifest.json"; }

std::string release_public_key() { return QUILO_RELEASE_PUBLIC_KEY; }

std::string release_ca_file() { return QUILO_RELEASE_CA_FILE; }

}  // namespace quilo::archivio

/*
 * Hands the archive its build-time settings; an empty platform macro becomes nullopt, which
 * status() in commands.cpp reports as not supported.
 */
#include "archivio/build_settings.hpp"

#include "app_context.hpp"

namespace quilo::archivio {

std::optional<std::string> platform_key() {
  std::string key = QUILO_ARCHIVIO_PLATFORM;
  if (key.empty()) return std::nullopt;
  return key;
}

std::string manifest_url() { return std::string(app_context::release_url) + "/archivio/manifest.json"; }

std::string release_public_key() { return std::string(app_context::release_public_key); }

std::string release_ca_file() { return {}; }

}  // namespace quilo::archivio

#pragma once
// What the build fixes for the archive:
//   platform_key        CMake cache variable QUILO_ARCHIVIO_PLATFORM; empty:
//                       the archive is not offered by this build
//   manifest_url        the application context's release_url +
//                       "/archivio/manifest.json" (fetched over https only)
//   release_public_key  the application context's release_public_key
// The install suites link their own definitions (a key and a local release
// host) in place of build_settings.cpp.
#include <optional>
#include <string>

namespace quilo::archivio {

std::optional<std::string> platform_key();
std::string manifest_url();
std::string release_public_key();
// A CA bundle to trust instead of the system's; empty in product builds.
std::string release_ca_file();

}  // namespace quilo::archivio

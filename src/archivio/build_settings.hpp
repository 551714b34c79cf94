#pragma once
// What the build fixes for the archive (CMake cache variables):
//   QUILO_ARCHIVIO_PLATFORM   the platform key; empty = the archive is not
//                             offered by this build
//   QUILO_RELEASE_HOST        https origin of the release host
//   QUILO_RELEASE_PUBLIC_KEY  the release signer's minisign key (base64 of
//                             the public-key file)
// The test suites link a second copy of build_settings.cpp compiled with a key
// and a local release host.
#include <optional>
#include <string>

namespace quilo::archivio {

std::optional<std::string> platform_key();
std::string manifest_url();
std::string release_public_key();
// A CA bundle to trust instead of the system's; empty in product builds.
std::string release_ca_file();

}  // namespace quilo::archivio

#pragma once
// The operating-system plug-in. The error reporter sends "<platform> <version>",
// so besides the platform the plug-in reports the system's version too (the
// capability grants both).
//
// Commands ("plugin:os|<command>"), no arguments:
//   platform -> "linux"
//   version -> the distribution's VERSION_ID from os-release ("12"), else the
//     kernel release ("6.1.0-18-amd64"); "" when neither can be read
#include <filesystem>
#include <string>

namespace quilo::shell {

void register_os_plugin();

// The version text, read from `os_release` (for tests) or the system's files.
std::string os_version(const std::filesystem::path& os_release);

}  // namespace quilo::shell

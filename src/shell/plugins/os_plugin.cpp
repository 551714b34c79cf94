/*
 * Answers the os plug-in's two commands: the platform is a fixed JSON string, and the version
 * comes from os_version, which scans a release file line by line and falls back on uname.
 */
#include "shell/plugins/os_plugin.hpp"

#include <sys/utsname.h>

#include <fstream>

#include "shell/plugin_registry.hpp"

namespace quilo::shell {

std::string os_version(const std::filesystem::path& os_release) {
  std::ifstream input(os_release);
  std::string line;
  while (std::getline(input, line)) {
    if (!line.starts_with("VERSION_ID=")) continue;
    auto value = line.substr(11);
    // A matching pair of quotes comes off; the size test keeps a lone quote from counting as both
    // ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // An empty value does not end the search.
    if (!value.empty()) return value;
  }
  utsname names{};
  if (::uname(&names) == 0) return names.release;
  return "";
}

void register_os_plugin() {
  register_plugin_command("os", "platform",
                          [](CommandCall& call, PluginContext&) { call.reply->json("\"linux\""); });
  register_plugin_command("os", "version", [](CommandCall& call, PluginContext&) {
    auto version = os_version("/etc/os-release");
    if (version.empty()) version = os_version("/usr/lib/os-release");
    call.reply->json(Json(version).dump());
  });
}

}  // namespace quilo::shell

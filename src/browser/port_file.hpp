#pragma once
// The "DevToolsActivePort" file the browser writes into its profile once its
// debugging endpoint listens: line 1 the port, line 2 the endpoint's path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quilo::browser {

struct PortFile {
  std::uint16_t port = 0;
  std::string path;  // begins "/devtools/browser/"
};

// The first line, trimmed, must be a decimal 0..65535 (an optional leading
// "+"); the second, trimmed, must begin "/devtools/browser/". Anything else,
// fewer than two lines included, gives nothing; later lines are not read.
std::optional<PortFile> parse_port_file(std::string_view text);

}  // namespace quilo::browser

#pragma once
// Base64 (standard alphabet, padded) for bodies that cross the debugging
// protocol: fulfilled responses and binary IPC bodies.
#include <optional>
#include <string>
#include <string_view>

namespace quilo::call_window {

std::string to_base64(std::string_view bytes);

// Nothing when `text` is not padded standard base64.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace quilo::call_window

#pragma once
// Writes that must not be lost: the new content goes to a temporary file in the
// same folder, is flushed to disk, and then replaces the target with rename(),
// so a crash leaves either the old file or the new one, never a torn one.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace quilo {

// `mode` is applied to the new file before it replaces the old one
// (0600 for files holding tokens or keys).
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view content,
                                   unsigned mode = 0644);

}  // namespace quilo

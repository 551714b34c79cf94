#pragma once
// Moving a folder to the user's Trash (the freedesktop Trash through GIO), so
// the user can put it back.
#include <filesystem>

#include "common/result.hpp"

namespace quilo::projects {

// Errors: the Trash service's own text.
Result<void> move_to_trash(const std::filesystem::path& path);

}  // namespace quilo::projects

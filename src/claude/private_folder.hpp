#pragma once
// A private working folder for runs that receive the user's token or key:
// mode 0700 with an unpredictable name in the user's runtime folder
// ($XDG_RUNTIME_DIR) or else the system's temporary folder, made once per
// process and made again when it has gone. A fixed name in a shared /tmp
// could be created first by another user.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace quilo::claude {

// `stem` names the folder ("quilo-quotes" -> quilo-quotes-AbC123).
// Error: the system's text.
Result<std::filesystem::path> private_folder(std::string_view stem);

}  // namespace quilo::claude

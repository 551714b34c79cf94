#pragma once
// Reading the front end's build folder into what the asset table holds.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace quilo::tools {

struct ScannedFile {
  std::string path;        // "/" + the path below the folder, forward slashes
  std::string content;     // as on disk
  std::string compressed;  // Brotli
};

// Every regular file below `folder`, sorted by path. Fails when the folder
// cannot be read or has no "/index.html".
Result<std::vector<ScannedFile>> scan_build_folder(const std::filesystem::path& folder);

// "'sha256-<base64>'" over exactly these bytes.
std::string script_hash(std::string_view text);

// The texts of a page's inline scripts (those without a src attribute), in page order.
std::vector<std::string_view> inline_scripts(std::string_view html);

Result<std::string> brotli_compress(std::string_view data);

}  // namespace quilo::tools

#pragma once
// Saving a file the front end fetched into the user's Downloads folder.
//
// save_download(shell, request) -> the saved file's full path (UTF-8, invalid
//   sequences replaced by U+FFFD).
//   request.body: the file's bytes. Header "x-file-name": the name,
//   percent-encoded; absent or not visible ASCII counts as empty, and the name
//   always goes through safe_name ("file" when empty), then is cut to 255
//   bytes at a character boundary, keeping its extension.
//   The file is created new (never over an existing file or through a
//   symbolic link, dangling ones included); a taken name is numbered before
//   its last dot: "report.pdf" -> "report (1).pdf", "archive.tar.gz" ->
//   "archive.tar (1).gz", "notes" -> "notes (1)". The folder is created when
//   missing.
//   Errors:
//     "expected the file's bytes"  the call carried JSON arguments
//     "unknown path"               the shell names no Downloads folder
//     the system's text            creating the folder or writing failed, e.g.
//                                  "No space left on device"; a file written
//                                  in part is removed
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/raw_request.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::downloads {

Result<std::string> save_download(const shell::ShellHandle& shell, const shell::RawRequest& request);

// The n-th alternative of a taken file name (n >= 1), numbered before the
// last ".": numbered_name("archive.tar.gz", 1) == "archive.tar (1).gz".
std::string numbered_name(std::string_view name, unsigned long long n);

// A file name may hold at most 255 bytes: `name` with `suffix` put before its
// last "." (an extension of more than half of that counts as none), the part
// before cut at a character boundary so that the whole fits.
inline constexpr std::size_t name_max_bytes = 255;
std::string fitted_name(std::string_view name, std::string_view suffix);

}  // namespace quilo::downloads

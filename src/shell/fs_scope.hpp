#pragma once
// The file-system scope of this run: the per-application folders (config,
// data, local data, cache, log: each folder and everything below it) and the
// folders the user picked in the open dialog (each with its contents). `ShellHandle::path_allowed` answers
// with it, and the file-system plug-in admits reads through it.
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::shell {

class FsScope {
 public:
  explicit FsScope(const Folders& folders);

  // Adds a folder the user picked; it stays allowed until the process ends.
  void allow_picked_folder(const std::filesystem::path& folder);

  // Whether `path` (absolute) lies in the scope. Tested on the lexically
  // normal form and, so that a link cannot lead out, on the resolved one.
  bool allowed(const std::filesystem::path& path) const;

 private:
  std::vector<std::filesystem::path> app_folders_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> picked_;
};

// A path from a page, made ready for a scope test: absolute, lexically normal,
// with no trailing "/". Errors: "the path is empty", "the path contains a NUL
// byte", "the path is not absolute: <path>", "the path must not contain \"..\": <path>".
Result<std::filesystem::path> normalise_page_path(std::string_view text);

// The same test the scope applies, on paths already normalised; a link is
// followed for the second test (`weakly_canonical`), both must pass.
bool path_under(const std::filesystem::path& path, const std::filesystem::path& folder,
                bool direct_entries_only);

}  // namespace quilo::shell

/*
 * Turns path text into a form fit for a scope test and decides whether a path lies below a
 * permitted folder. FsScope::allowed() tries the application folders first, then the picked ones.
 * Both go through path_under(), which runs the same lexical test twice: on the paths as spelt and
 * on the paths with links resolved.
 */
#include "shell/fs_scope.hpp"

#include <system_error>

namespace quilo::shell {
namespace {

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical;
}

bool lexically_under(const std::filesystem::path& path, const std::filesystem::path& folder,
                     bool direct_entries_only) {
  // Compares whole path components, not characters: "/a/b" under "/a" gives "b", while "/ab" gives
  // "../ab" and is refused.
  auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return false;
  // The folder itself counts as inside, even when only direct entries are wanted.
  if (relative == ".") return true;
  return !direct_entries_only || std::distance(relative.begin(), relative.end()) == 1;
}

}  // namespace

Result<std::filesystem::path> normalise_page_path(std::string_view text) {
  if (text.empty()) return fail("the path is empty");
  if (text.find('\0') != std::string_view::npos) return fail("the path contains a NUL byte");
  std::filesystem::path path(text);
  if (!path.is_absolute()) return fail("the path is not absolute: " + std::string(text));
  // This must look at the raw path: normalising would turn "/a/../b" into "/b" and hide the "..".
  for (const auto& part : path) {
    if (part == "..") return fail("the path must not contain \"..\": " + std::string(text));
  }
  auto normal = path.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return std::filesystem::path(normal);
}

bool path_under(const std::filesystem::path& path, const std::filesystem::path& folder,
                bool direct_entries_only) {
  return lexically_under(path, folder, direct_entries_only) &&
         lexically_under(resolved(path), resolved(folder), direct_entries_only);
}

FsScope::FsScope(const Folders& folders) {
  for (const auto* folder : {&folders.app_config, &folders.app_data, &folders.app_local_data,
                             &folders.app_cache, &folders.app_log}) {
    if (!folder->empty()) app_folders_.push_back(folder->lexically_normal());
  }
}

void FsScope::allow_picked_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  picked_.push_back(folder.lexically_normal());
}

bool FsScope::allowed(const std::filesystem::path& path) const {
  auto normal = path.lexically_normal();
  for (const auto& folder : app_folders_) {
    if (path_under(normal, folder, false)) return true;
  }
  // Only picked_ can grow after construction, so app_folders_ is read without the lock.
  std::lock_guard lock(mutex_);
  for (const auto& folder : picked_) {
    if (path_under(normal, folder, false)) return true;
  }
  return false;
}

}  // namespace quilo::shell

#pragma once
// Paths opened beneath a folder without following any symbolic link on the
// way, so that a link placed inside the data folder (dangling, or to a folder
// elsewhere) can never carry a write outside it.
//
// Uses openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has
// it, and otherwise walks the components one by one with O_NOFOLLOW.
//
// ParentDir::open(root, path) -> the folder holding `path` (which must lie
//   below `root`, both absolute and lexically normal) and its last component.
//   Errors: errno values (ELOOP for a link on the way, ENOENT, EXDEV when
//   `path` is not below `root`).
// make_folders_beneath(root, path, recursive, mode) -> nothing; mkdir -p when
//   recursive. Errors: errno values (EEXIST when the folder exists and not
//   recursive, or a non-folder is in the way).
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace quilo::shell {

class ParentDir {
 public:
  static std::expected<ParentDir, int> open(const std::filesystem::path& root,
                                            const std::filesystem::path& path);
  ParentDir(ParentDir&& other) noexcept;
  ParentDir& operator=(ParentDir&&) = delete;
  ~ParentDir();

  int fd() const { return fd_; }
  const std::string& leaf() const { return leaf_; }

 private:
  ParentDir(int fd, std::string leaf) : fd_(fd), leaf_(std::move(leaf)) {}
  int fd_;
  std::string leaf_;
};

std::expected<void, int> make_folders_beneath(
    const std::filesystem::path& root, const std::filesystem::path& path, bool recursive,
    const std::function<mode_t(const std::filesystem::path&)>& mode_of);

}  // namespace quilo::shell

/*
 * Turns a path below a root into directory descriptors and works relative to those, so that a
 * folder swapped for a link halfway through cannot redirect the next step. Both public functions
 * first split the path by its text alone, then open the root and descend from its descriptor.
 * Failures come back as errno numbers, which is why errno is saved before a cleanup close could
 * overwrite it.
 */
#include "shell/plugins/beneath.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace quilo::shell {

namespace fs = std::filesystem;

namespace {

// With root /data, /data/stores/a.json gives {stores, a.json} and the root itself gives an empty
// list; /other becomes ../other and is refused with EXDEV.
std::expected<std::vector<std::string>, int> components_below(const fs::path& root, const fs::path& path) {
  auto rest = path.lexically_relative(root);
  if (rest.empty() || rest.is_absolute()) return std::unexpected(EXDEV);
  std::vector<std::string> parts;
  for (const auto& part : rest) {
    if (part == "..") return std::unexpected(EXDEV);
    if (part.empty() || part == ".") continue;
    parts.push_back(part.string());
  }
  return parts;
}

// A link in the root path itself is followed; the ban on links starts below it.
int open_root(const fs::path& root) { return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

// The folder `parts` names below `dir`, never through a link.
int open_folder_below(int dir, const std::vector<std::string>& parts) {
  // A duplicate, so that the caller can close `dir` and the result separately.
  if (parts.empty()) return ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  std::string relative;
  for (const auto& part : parts) relative += (relative.empty() ? "" : "/") + part;
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
  // Just ENOSYS leads to the fallback; another error is the kernel's verdict on the path, such as
  // ELOOP for a link.
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  // Kernels before 5.6: one component at a time, none of them a link.
  int at = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  for (const auto& part : parts) {
    if (at < 0) return -1;
    // O_PATH with O_NOFOLLOW alone would open a link itself; O_DIRECTORY makes a link fail here.
    const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(at);
    errno = error;
    at = next;
  }
  return at;
}

}  // namespace

// The last component is neither opened nor checked, so it may be missing or a link, and the caller
// must handle both. The root itself has no such component and gives EXDEV.
std::expected<ParentDir, int> ParentDir::open(const fs::path& root, const fs::path& path) {
  auto parts = components_below(root, path);
  if (!parts) return std::unexpected(parts.error());
  if (parts->empty()) return std::unexpected(EXDEV);
  std::string leaf = parts->back();
  parts->pop_back();
  const int top = open_root(root);
  if (top < 0) return std::unexpected(errno);
  const int fd = open_folder_below(top, *parts);
  const int error = errno;
  ::close(top);
  if (fd < 0) return std::unexpected(error);
  return ParentDir(fd, std::move(leaf));
}

ParentDir::ParentDir(ParentDir&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), leaf_(std::move(other.leaf_)) {}

ParentDir::~ParentDir() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, int> make_folders_beneath(const fs::path& root, const fs::path& path, bool recursive,
                                              const std::function<mode_t(const fs::path&)>& mode_of) {
  auto parts = components_below(root, path);
  if (!parts) return std::unexpected(parts.error());
  int at = open_root(root);
  if (at < 0) return std::unexpected(errno);
  fs::path so_far = root;
  bool made_last = false;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    const auto& part = (*parts)[i];
    so_far /= part;
    const bool last = i + 1 == parts->size();
    made_last = false;
    int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && (recursive || last)) {
      // EEXIST is tolerated because another process may have made the folder since the openat
      // above; the second openat then decides whether it is usable.
      if (::mkdirat(at, part.c_str(), mode_of(so_far)) != 0 && errno != EEXIST) {
        const int error = errno;
        ::close(at);
        return std::unexpected(error);
      }
      made_last = true;
      next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int error = errno;
    ::close(at);
    // ENOTDIR means that a file or a link holds the name, which callers see as EEXIST.
    if (next < 0) return std::unexpected(error == ENOTDIR ? EEXIST : error);
    at = next;
  }
  ::close(at);
  // Without `recursive` an existing folder is an error, and so is the root itself, for which the
  // loop never runs.
  if (!made_last && !recursive) return std::unexpected(EEXIST);
  return {};
}

}  // namespace quilo::shell

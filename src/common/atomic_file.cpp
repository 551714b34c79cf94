/*
 * Replaces a file by filling a temporary sibling and renaming it over the target. The order
 * matters: mode, content, fsync and close all come before the rename, so the target's name never
 * points to a partly written file. Each failure removes the temporary file and leaves the target
 * as it was.
 */
#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quilo {

namespace {

std::string os_error(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view content,
                                   unsigned mode) {
  // Same folder as the target, because rename cannot cross file systems. mkstemp replaces the X's
  // in place, so the string then holds the real name.
  std::string temp_template =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp_template.data());
  if (fd < 0) return fail(os_error("cannot create a temporary file beside", target));
  const std::filesystem::path temp_path = temp_template;
  // Callers build the text first, since close and unlink may change errno.
  auto give_up = [&](std::string text) {
    ::close(fd);
    ::unlink(temp_path.c_str());
    return fail(std::move(text));
  };
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
    return give_up(os_error("cannot set the mode of", temp_path));
  std::size_t written = 0;
  while (written < content.size()) {
    // write may take only part of the content, so the loop resumes at the offset reached.
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(os_error("cannot write", temp_path));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return give_up(os_error("cannot flush", temp_path));
  if (::close(fd) != 0) {
    ::unlink(temp_path.c_str());
    return fail(os_error("cannot close", temp_path));
  }
  if (::rename(temp_path.c_str(), target.c_str()) != 0) {
    std::string text = os_error("cannot replace", target);
    ::unlink(temp_path.c_str());
    return fail(text);
  }
  return {};
}

}  // namespace quilo

/*
 * Keeps one folder per stem in a process-wide map and checks it again on every call before handing
 * it out. The lock is held from lookup to creation, so two threads asking for the same stem get
 * the same folder. When the stored folder fails the check, a new one is made and takes its place
 * in the map.
 */
#include "claude/private_folder.hpp"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "process/fd.hpp"

namespace quilo::claude {

namespace {

std::filesystem::path base_folder() {
  if (const char* runtime = ::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    struct stat info {};
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()) return runtime;
  }
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temp;
}

// lstat does not follow symbolic links, so a link put in the folder's place fails the directory
// test. The mask 0077 covers group and others: 0700 passes, 0750 does not.
bool still_ours(const std::filesystem::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 0077) == 0;
}

}  // namespace

Result<std::filesystem::path> private_folder(std::string_view stem) {
  static std::mutex mutex;
  static std::map<std::string, std::filesystem::path, std::less<>> made;
  std::lock_guard lock(mutex);
  auto found = made.find(stem);
  if (found != made.end() && still_ours(found->second)) return found->second;
  std::string pattern = (base_folder() / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp creates the folder with mode 0700 under a fresh name.
  if (::mkdtemp(pattern.data()) == nullptr) return fail(process::system_text(errno));
  made[std::string(stem)] = pattern;
  return std::filesystem::path(pattern);
}

}  // namespace quilo::claude

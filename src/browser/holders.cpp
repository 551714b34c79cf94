/*
 * Tells which live browser holds a profile by checking the lock link in steps: `lock_pid` takes
 * the pid from its target, `alive` probes it, and `runs_with_profile` compares the process's
 * arguments. `holders` answers empty as soon as one step fails, a missing link included.
 */
#include "browser/holders.hpp"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace quilo::browser {

bool alive(std::uint32_t pid) {
  // 0 and values beyond pid_t would address process groups, not one process.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  // Signal 0 sends nothing and only tests the pid; a process this user may not signal fails with
  // EPERM and counts as not alive.
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

std::optional<std::uint32_t> lock_pid(std::string_view target, std::string_view this_host) {
  // Host names may contain dashes, so the last one splits: "my-pc-4321" gives host "my-pc" and pid
  // 4321.
  const auto dash = target.rfind('-');
  if (dash == std::string_view::npos || target.substr(0, dash) != this_host || this_host.empty()) {
    return std::nullopt;
  }
  std::string_view digits = target.substr(dash + 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the next multiplication can't overflow 64 bits.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool runs_with_profile(std::uint32_t pid, const std::filesystem::path& profile) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  if (!in) return false;
  const std::string cmdline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string wanted = "--user-data-dir=" + profile.string();
  std::size_t start = 0;
  while (start < cmdline.size()) {
    auto end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    // Whole arguments are compared, so profile "/p/a" doesn't match a browser started with
    // "/p/ab".
    if (std::string_view(cmdline).substr(start, end - start) == wanted) return true;
    start = end + 1;
  }
  return false;
}

std::vector<std::uint32_t> holders(const std::filesystem::path& profile) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(profile / "SingletonLock", error);
  if (error) return {};
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  const auto pid = lock_pid(target.string(), host);
  if (!pid || !alive(*pid) || !runs_with_profile(*pid, profile)) return {};
  return {*pid};
}

}  // namespace quilo::browser

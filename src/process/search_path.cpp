/*
 * Works out the PATH for children from two sources: a login shell run under a time limit, and the
 * application's own environment. The shell is taken from the environment, then the password
 * database, then a fixed path. The costly shell run happens once and later requests reuse its
 * answer, while the inherited PATH is read anew each time.
 */
#include "process/search_path.hpp"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "common/text.hpp"
#include "process/bounded.hpp"

namespace quilo::process {

namespace {

std::optional<std::string> utf8_variable(const char* name) {
  const char* value = ::getenv(name);
  if (value == nullptr || !is_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> password_shell() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the system names no size, hence the fallback.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_shell == nullptr || *found->pw_shell == '\0') return std::nullopt;
  // The entry's strings lie in `buffer`, so the shell is copied out before that goes.
  return std::string(found->pw_shell);
}

}  // namespace

std::filesystem::path login_shell() {
  if (auto shell = utf8_variable("SHELL"); shell && !shell->empty()) return *shell;
  if (auto shell = password_shell()) return *shell;
  return "/bin/sh";
}

std::optional<std::string> query_login_path(const std::filesystem::path& shell,
                                            std::chrono::milliseconds limit) {
  Command command;
  command.program = shell;
  // The quotes reach the shell, which expands PATH itself.
  command.args = {"-lc", "printf %s \"$PATH\""};
  auto printed = output_within(std::move(command), limit);
  if (!printed) return std::nullopt;
  auto trimmed = trim_white(*printed);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

const std::optional<std::string>& login_path() {
  static const std::optional<std::string> path = query_login_path(login_shell(), std::chrono::seconds(5));
  return path;
}

std::optional<std::string> join_paths(const std::optional<std::string>& login,
                                      const std::optional<std::string>& inherited) {
  // The login part comes first and so wins the look-up; duplicates stay: "/a:/b" and "/b" give
  // "/a:/b:/b".
  if (login && inherited) return *login + ":" + *inherited;
  if (login) return login;
  return inherited;
}

std::optional<std::string> spawn_path() { return join_paths(login_path(), utf8_variable("PATH")); }

}  // namespace quilo::process

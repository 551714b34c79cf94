#pragma once
// The PATH children receive: the user's login shell's PATH followed by the
// PATH the application inherited. A desktop app started from the menu often
// inherits a bare PATH without the folders where the user's tools live.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quilo::process {

// The user's login shell: SHELL when set, non-empty and valid UTF-8, else the
// shell of the password database entry, else "/bin/sh" (Debian has no zsh
// by default, so there is no better fixed guess).
std::filesystem::path login_shell();

// Asks `shell` for its PATH (`shell -lc 'printf %s "$PATH"'`) within `limit`:
// the printed text trimmed of white space at both ends, or nothing when the
// shell could not run, took too long, printed ill-formed UTF-8 or printed
// only white space. Its exit status does not matter. Uncached.
std::optional<std::string> query_login_path(const std::filesystem::path& shell,
                                            std::chrono::milliseconds limit);

// query_login_path(login_shell(), 5 s), computed once per process (threads
// that ask first at the same time wait for one answer) and kept, even when
// it is nothing.
const std::optional<std::string>& login_path();

// "login:inherited", or whichever of the two exists, or nothing.
std::optional<std::string> join_paths(const std::optional<std::string>& login,
                                      const std::optional<std::string>& inherited);

// join_paths(login_path(), the application's PATH when set and valid UTF-8).
std::optional<std::string> spawn_path();

}  // namespace quilo::process

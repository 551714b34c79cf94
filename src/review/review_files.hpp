#pragma once
// Review files: the folders and files through which a review's notes go to
// Claude Code and its answers come back. A run's files live in
// <site folder>/.quilo/review/<run id>. Nothing below the site folder is
// followed when it is a symbolic link (a committed ".quilo" link in a picked
// repository must not carry reads or writes elsewhere): a linked folder fails
// with the system's "Not a directory"; a linked file is not read, and is
// replaced (not followed) when written.
//
// review_workspace {company, instance} -> path of <app data>/review/<company>-<instance>
//   Created with its parents. Errors: "company o istanza non valide" (each id
//   1 to 20 ASCII digits); the application data folder's error; the system's
//   text when the folder cannot be created.
// review_write_file (raw body; headers x-site percent-encoded, x-run, x-name) -> null
//   Writes the body as <run folder>/<name>, replacing it. When the site folder
//   holds a ".git" folder, its "info/exclude" gets the ".quilo/" block once.
//   Errors, in this order: "expected the file's bytes"; the folder gate's
//   texts; "sessione non valida: <run quoted>"; "nome di file non valido:
//   <name quoted>"; the system's text (run folder or file).
// review_read_notes {site, run} -> [[name, text], ...] of the run's *.json
//   files, by name in byte order (unreadable and non-UTF-8 files skipped).
//   Errors: the folder gate's texts; "sessione non valida: <run quoted>"; the
//   system's text when the run folder cannot be listed.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "shell/raw_request.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::review {

Result<std::string> review_workspace(const shell::ShellHandle& shell, const std::string& company,
                                     const std::string& instance);
Result<void> review_write_file(const shell::ShellHandle& shell, const shell::RawRequest& request);
Result<std::vector<std::pair<std::string, std::string>>> review_read_notes(const shell::ShellHandle& shell,
                                                                           const std::string& site,
                                                                           const std::string& run);

// <site folder as the gate admits it>/.quilo/review/<run>; creates nothing.
Result<std::filesystem::path> run_dir(const shell::ShellHandle& shell, const std::string& site,
                                      const std::string& run);

// The run file name rule: 1 to 80 of ASCII letters, digits, '.', '_' and '-',
// not beginning with '.'.
bool run_file_name(std::string_view name);

}  // namespace quilo::review

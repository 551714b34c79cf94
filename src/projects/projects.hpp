#pragma once
// Project folders under the project root ($HOME/Quilo/<company>/<project>),
// each with its hidden ".quilo" folder. The app reads any file of a project
// but writes and removes only its own: "CLAUDE.md", ".quilo/..." and
// ".claude/skills/...". Every command runs in the dispatcher call; the file
// system is the only store.
//
// Errors common to all: the root's "cartella home non trovata"; a project
// folder that fails the path rules: "progetto non valido: " + path; any other
// file-system failure: the system's own text.
//
// project_create(company, name) -> the new folder's path. Names go through
//   folder_name; a taken name gets " 2", " 3", ... Creates <project>/.quilo.
// project_list() -> [(project folder, text of .quilo/project.json)], listing
//   order; unreadable parts are skipped (no root yet: empty).
// project_read(path, rel) -> the file's text, or null when it does not exist.
//   "percorso non valido: " + rel for an absolute or non-plain rel, or one that
//   leads outside the project through a symbolic link.
// project_notes(path) -> [(file name, text)] of .quilo/notes/*.json, sorted by name.
// project_write(request) -> writes the body to x-rel inside x-path (both
//   percent-decoded). "expected the file's bytes" for a JSON body;
//   "percorso non permesso: " + rel for a path the app does not manage, or one
//   that leads outside the project through a symbolic link.
// project_remove(path, rel) -> removes a managed file; a missing one is fine.
// project_trash(path) -> moves the project folder to the Trash;
//   "non riesco a spostarlo nel Cestino: " + the Trash's own text.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "shell/raw_request.hpp"

namespace quilo::projects {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

Result<std::string> project_create(const std::string& company, const std::string& name);
Result<TextPairs> project_list();
Result<std::optional<std::string>> project_read(const std::string& path, const std::string& rel);
Result<TextPairs> project_notes(const std::string& path);
Result<void> project_write(shell::RawRequest request);
Result<void> project_remove(const std::string& path, const std::string& rel);
Result<void> project_trash(const std::string& path);

}  // namespace quilo::projects

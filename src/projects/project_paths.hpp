#pragma once
// The path rules of project folders.
//
// project_dir(path) -> the project folder, when `path` is absolute, lies
//   exactly two components (company, project) below the project root, has no
//   ".." component, names an existing folder, and still lies two components
//   below the root once symbolic links are resolved (a linked project folder
//   must not lead writes elsewhere).
//   Errors: the root's error ("cartella home non trovata"), or
//   "progetto non valido: " + path as passed.
//
// is_managed_rel(rel) -> whether the app may write or remove `rel`: relative,
//   plain components only, and exactly "CLAUDE.md" or below ".quilo/" or
//   below ".claude/skills/" (bytes compared, case matters).
//
// is_plain_rel(rel) -> relative with plain components only (any project file
//   may be read).
//
// stays_inside(folder, rel) -> whether folder/rel, with every symbolic link of
//   its existing part resolved, still lies inside the resolved folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quilo::projects {

Result<std::filesystem::path> project_dir(std::string_view path);
bool is_managed_rel(std::string_view rel);
bool is_plain_rel(std::string_view rel);
bool stays_inside(const std::filesystem::path& folder, std::string_view rel);

}  // namespace quilo::projects

#include "projects/project_paths.hpp"

#include <iterator>
#include <system_error>

#include "root/root.hpp"

namespace quilo::projects {

namespace fs = std::filesystem;

namespace {

// Whether every component is a plain name: no root, no "." or "..", nothing empty.
bool plain_components(const fs::path& path) {
  if (path.empty() || path.has_root_path()) return false;
  for (const auto& part : path) {
    const std::string name = part.string();
    if (name.empty() || name == "." || name == "..") return false;
  }
  return true;
}

std::size_t component_count(const fs::path& path) {
  return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

// `inner` relative to `outer`, component by component; empty when not below it.
fs::path below(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == outer.end()) break;  // a trailing separator
    if (i == inner.end() || *o != *i) return {};
  }
  fs::path rest;
  for (; i != inner.end(); ++i) rest /= *i;
  return rest;
}

}  // namespace

Result<fs::path> project_dir(std::string_view text) {
  auto root = quilo::root();
  if (!root) return fail(root.error());
  const auto invalid = [&] { return fail("progetto non valido: " + std::string(text)); };
  // "<root>/Acme/Sito/" names the same folder as the gate reads it.
  std::string_view trimmed = text;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const fs::path path(trimmed);
  if (!path.is_absolute()) return invalid();
  const fs::path rest = below(*root, path);
  if (rest.empty() || component_count(rest) != 2) return invalid();
  for (const auto& part : path) {
    if (part == "..") return invalid();
  }
  std::error_code error;
  if (!fs::is_directory(path, error)) return invalid();
  const fs::path real_root = fs::weakly_canonical(*root, error);
  if (error) return invalid();
  const fs::path real_path = fs::canonical(path, error);
  if (error) return invalid();
  const fs::path real_rest = below(real_root, real_path);
  if (real_rest.empty() || component_count(real_rest) != 2) return invalid();
  return path;
}

bool is_managed_rel(std::string_view rel) {
  const fs::path path(rel);
  if (!plain_components(path)) return false;
  return rel == "CLAUDE.md" || rel.starts_with(".quilo/") || rel.starts_with(".claude/skills/");
}

bool is_plain_rel(std::string_view rel) { return plain_components(fs::path(rel)); }

bool stays_inside(const fs::path& folder, std::string_view rel) {
  std::error_code error;
  const fs::path real_folder = fs::canonical(folder, error);
  if (error) return false;
  const fs::path real_target = fs::weakly_canonical(folder / fs::path(rel), error);
  if (error || below(real_folder, real_target).empty()) return false;
  // weakly_canonical stops at a link whose target is missing; such a link
  // would still carry a write to wherever it points, so follow each one.
  fs::path walked = folder;
  for (const auto& part : fs::path(rel)) {
    walked /= part;
    if (!fs::is_symlink(fs::symlink_status(walked, error))) continue;
    const fs::path target = fs::read_symlink(walked, error);
    if (error) return false;
    const fs::path resolved =
        fs::weakly_canonical(target.is_absolute() ? target : walked.parent_path() / target, error);
    if (error || below(real_folder, resolved).empty()) return false;
  }
  return true;
}

}  // namespace quilo::projects

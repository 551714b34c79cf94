#include "claude/folder_gate.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/atomic_file.hpp"
#include "common/json.hpp"
#include "main/root/root.hpp"
#include "process/lines.hpp"

namespace quilo::claude {

namespace {

namespace fs = std::filesystem;

bool digits(std::string_view text) {
  return !text.empty() && text.size() <= 20 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The components of `path` after `base`, when `path` lies under `base`.
std::optional<std::vector<fs::path>> below(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty()) continue;  // a trailing separator of the base
    if (p == path.end() || *p != *b) return std::nullopt;
  }
  std::vector<fs::path> rest;
  for (; p != path.end(); ++p) {
    if (!p->empty()) rest.push_back(*p);
  }
  return rest;
}

fs::path resolved(const fs::path& path) {
  std::error_code error;
  auto real = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : real;
}

fs::path folders_file(const fs::path& app_data) { return app_data / "review" / "folders.json"; }

void remember(const fs::path& app_data, std::vector<std::string> list) {
  std::error_code error;
  fs::create_directories(app_data / "review", error);
  // Failing to remember costs the user a new pick in a later run, nothing
  // more; the folder is admitted now either way.
  if (error) return;
  (void)write_file_atomically(folders_file(app_data),
                              Json(list).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

bool workspace_name(std::string_view name) {
  auto hyphen = name.find('-');
  if (hyphen == std::string_view::npos) return false;
  return digits(name.substr(0, hyphen)) && digits(name.substr(hyphen + 1));
}

std::vector<std::string> remembered(const fs::path& app_data) {
  std::ifstream file(folders_file(app_data), std::ios::binary);
  if (!file) return {};
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!process::is_utf8(text)) return {};
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_array()) return {};
  std::vector<std::string> list;
  for (const auto& entry : parsed) {
    if (!entry.is_string()) return {};
    list.push_back(entry.get<std::string>());
  }
  return list;
}

Result<Workdir> workdir(const shell::ShellHandle& shell, const std::string& folder) {
  const fs::path given(folder);
  std::error_code error;
  if (!given.is_absolute() || !fs::is_directory(given, error)) {
    return fail("la cartella del sito non esiste: " + folder);
  }
  const fs::path& app_data_setting = shell.folders().app_data;
  if (app_data_setting.empty()) return fail("cartella dei dati dell'app non trovata");
  auto project_root = root();
  if (!project_root) return fail(project_root.error());
  for (const auto& part : given) {
    if (part == "..") return fail(std::string(kChooseAgain));
  }

  // Every decision is taken on the real folder: a link inside an admitted
  // folder must not carry Claude to a folder the user never chose.
  const fs::path real = resolved(given);
  const fs::path app_data = resolved(app_data_setting);

  if (auto rest = below(real, resolved(*project_root)); rest && rest->size() == 2) {
    return Workdir{real, true};
  }
  if (auto rest = below(real, app_data)) {
    bool workspace = rest->size() == 2 && (*rest)[0] == "review" && process::is_utf8((*rest)[1].native()) &&
                     workspace_name((*rest)[1].native());
    if (workspace) return Workdir{real, false};
    return fail(std::string(kChooseAgain));
  }
  auto list = remembered(app_data);
  if (shell.path_allowed(real)) {
    if (std::find(list.begin(), list.end(), real.native()) == list.end()) {
      list.push_back(real.native());
      remember(app_data, std::move(list));
    }
    return Workdir{real, false};
  }
  for (const auto& entry : list) {
    // Compared component by component: "/a/b/" and "/a//b" name "/a/b".
    if (auto rest = below(real, fs::path(entry)); rest && rest->empty()) return Workdir{real, false};
  }
  return fail(std::string(kChooseAgain));
}

}  // namespace quilo::claude

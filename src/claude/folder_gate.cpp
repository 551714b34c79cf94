#include "claude/folder_gate.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

#include "common/text.hpp"
#include "common/atomic_file.hpp"
#include "common/json.hpp"
#include "root/root.hpp"

namespace quilo::claude {

namespace {

namespace fs = std::filesystem;

bool digits(std::string_view text) {
  return !text.empty() && text.size() <= 20 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One spelling per folder: "/a/b/", "/a//b" and "/a/./b" all become "/a/b".
fs::path normalised(const fs::path& path) {
  auto normal = path.lexically_normal().native();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The components of `path` after `base`, when `path` lies under `base`. Both
// are compared in their normal form, which has no empty components.
std::optional<std::vector<fs::path>> below(const fs::path& path, const fs::path& base) {
  const fs::path normal_path = normalised(path);
  const fs::path normal_base = normalised(base);
  auto p = normal_path.begin();
  for (auto b = normal_base.begin(); b != normal_base.end(); ++b, ++p) {
    if (p == normal_path.end() || *p != *b) return std::nullopt;
  }
  return std::vector<fs::path>(p, normal_path.end());
}

fs::path resolved(const fs::path& path) {
  std::error_code error;
  auto real = fs::weakly_canonical(path, error);
  return normalised(error ? path : real);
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
  if (!is_utf8(text)) return {};
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_array()) return {};
  std::vector<std::string> list;
  for (const auto& entry : parsed) {
    if (!entry.is_string()) return {};
    // Older runs kept the spelling they were given ("/a/b/").
    auto entry_path = normalised(entry.get<std::string>());
    if (std::find(list.begin(), list.end(), entry_path.native()) == list.end()) list.push_back(entry_path);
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
    bool workspace = rest->size() == 2 && (*rest)[0] == "review" && is_utf8((*rest)[1].native()) &&
                     workspace_name((*rest)[1].native());
    if (workspace) return Workdir{real, false};
    return fail(std::string(kChooseAgain));
  }
  // The scope also holds the app's other folders (config, cache, ...), which
  // lie outside the data folder here: the user picked none of them.
  const auto& folders = shell.folders();
  for (const auto* own :
       {&folders.app_config, &folders.app_local_data, &folders.app_cache, &folders.app_log}) {
    if (!own->empty() && below(real, resolved(*own))) return fail(std::string(kChooseAgain));
  }
  // Runs start on the blocking pool: the read, extend and rewrite of the list
  // must not interleave.
  static std::mutex list_mutex;
  std::lock_guard lock(list_mutex);
  auto list = remembered(app_data);
  if (shell.path_allowed(real)) {
    if (std::find(list.begin(), list.end(), real.native()) == list.end()) {
      list.push_back(real.native());
      remember(app_data, std::move(list));
    }
    return Workdir{real, false};
  }
  for (const auto& entry : list) {
    if (auto rest = below(real, fs::path(entry)); rest && rest->empty()) return Workdir{real, false};
  }
  return fail(std::string(kChooseAgain));
}

}  // namespace quilo::claude

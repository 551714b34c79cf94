/*
 * Walks a fixed list of browsers and answers with the first whose executable is a regular file.
 * `browser_status` goes through `find()`, which reads the environment anew through
 * `SearchRoots::system` on each call; passing other roots to `find` points the same search at
 * other folders.
 */
#include "browser/discovery.hpp"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace quilo::browser {

namespace {

struct Candidate {
  const char* name;
  std::vector<const char*> bin_names;  // in /usr/bin and ~/.local/bin
  std::vector<const char*> opt_paths;  // below /opt
};

const std::vector<Candidate>& candidates() {
  static const std::vector<Candidate> list = {
      {"Google Chrome", {"google-chrome", "google-chrome-stable"}, {"google/chrome/chrome"}},
      {"Microsoft Edge", {"microsoft-edge", "microsoft-edge-stable"}, {"microsoft/msedge/msedge"}},
      {"Brave", {"brave-browser", "brave-browser-stable", "brave"}, {"brave.com/brave/brave"}},
      {"Chromium", {"chromium", "chromium-browser"}, {"chromium/chromium"}},
  };
  return list;
}

bool regular_file(const std::filesystem::path& path) {
  // With an error code the check doesn't throw: a path that can't be examined counts as absent.
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

SearchRoots SearchRoots::system() {
  SearchRoots roots;
  // An empty HOME counts as unset; joined as a path it would make the ~/.local/bin candidates
  // relative to the current folder.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') roots.home = home;
  return roots;
}

std::optional<FoundBrowser> find(const SearchRoots& roots) {
  // All places of one browser are tried before the next browser, so a Chrome in ~/.local/bin wins
  // over an Edge in /usr/bin.
  for (const auto& candidate : candidates()) {
    std::vector<std::filesystem::path> paths;
    for (const char* name : candidate.bin_names) paths.push_back(roots.bin / name);
    for (const char* rest : candidate.opt_paths) paths.push_back(roots.opt / rest);
    if (roots.home) {
      for (const char* name : candidate.bin_names) paths.push_back(*roots.home / ".local" / "bin" / name);
    }
    for (auto& path : paths) {
      if (regular_file(path)) return FoundBrowser{candidate.name, std::move(path)};
    }
  }
  return std::nullopt;
}

std::optional<FoundBrowser> find() { return find(SearchRoots::system()); }

void to_json(OrderedJson& json, const BrowserStatus& status) {
  json = OrderedJson::object();
  json["name"] = status.name ? OrderedJson(*status.name) : OrderedJson(nullptr);
}

BrowserStatus browser_status() {
  auto found = find();
  return BrowserStatus{found ? std::optional<std::string>(found->name) : std::nullopt};
}

}  // namespace quilo::browser

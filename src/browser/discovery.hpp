#pragma once
// Finding an installed Chromium-family browser. Candidates in order of
// preference: Google Chrome, Microsoft Edge, Brave, Chromium; each is looked
// for in /usr/bin, then under /opt, then in the user's ~/.local/bin (only when
// HOME is set), by its usual executable names. A candidate counts when the
// path names a regular file (links followed). Nothing is cached.
#include <filesystem>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace quilo::browser {

struct FoundBrowser {
  std::string name;  // "Google Chrome", "Microsoft Edge", "Brave" or "Chromium"
  std::filesystem::path executable;
};

// Where `find` looks; `home` is the user's home folder, when known.
struct SearchRoots {
  std::filesystem::path bin = "/usr/bin";
  std::filesystem::path opt = "/opt";
  std::optional<std::filesystem::path> home;

  // /usr/bin, /opt and $HOME from the environment.
  static SearchRoots system();
};

std::optional<FoundBrowser> find(const SearchRoots& roots);
std::optional<FoundBrowser> find();

// The answer of `browser_status`: {"name": the browser `find` picks, or null}.
struct BrowserStatus {
  std::optional<std::string> name;
};
void to_json(OrderedJson& json, const BrowserStatus& status);

// Command browser_status: no arguments, never fails.
BrowserStatus browser_status();

// The refusal of a review when no candidate is installed.
inline constexpr const char* no_browser_text =
    "Su questo computer non c'è Chrome, Edge o Brave: serve uno dei tre per la revisione.";

}  // namespace quilo::browser

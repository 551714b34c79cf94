// app-context/capabilities.json is the declared capability; the shell's
// checker resolves it in code. This keeps the two from drifting apart: every
// declared grant is admitted for "main" and "call" with the declared scope, and
// refused for any other window.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>

#include "shell/plugins/capabilities.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Fixed folders keep the expected paths the same on every machine. Two of the fields hold the same
// path, so entries written with different variables can expand to one path.
const quilo::shell::Folders folders{"/home/u",
                                    "/home/u/.local/share/app",
                                    "/home/u/.config/app",
                                    "/home/u/.local/share/app",
                                    "/home/u/.cache/app",
                                    "/home/u/.local/share/app/logs",
                                    "/home/u/Downloads"};

// Puts the real folder in place of a leading variable: "$DOWNLOAD/a.txt" becomes
// "/home/u/Downloads/a.txt". Text that starts with none of the variables comes back unchanged.
fs::path expand(std::string_view entry) {
  const std::pair<std::string_view, const fs::path*> variables[] = {
      {"$APPDATA", &folders.app_data},
      {"$APPCONFIG", &folders.app_config},
      {"$APPLOCALDATA", &folders.app_local_data},
      {"$APPCACHE", &folders.app_cache},
      {"$APPLOG", &folders.app_log},
      {"$DOWNLOAD", &folders.downloads},
  };
  for (const auto& [name, folder] : variables) {
    // The name must end the entry or be followed by a slash, so "$DOWNLOADS/a" is not taken for
    // "$DOWNLOAD".
    if (entry.starts_with(name) && (entry.size() == name.size() || entry[name.size()] == '/')) {
      // Joined as strings because the rest starts with a slash: the path operator / would treat it
      // as absolute and drop the folder.
      return folder->string() + std::string(entry.substr(name.size()));
    }
  }
  return entry;
}

// Sets, because several grants may repeat an entry and their order does not matter.
struct Declared {
  std::set<std::string> urls;
  std::set<fs::path> paths;
};

void add_entries(Declared& declared, const json& entries) {
  for (const auto& entry : entries) {
    if (entry.contains("path")) {
      declared.paths.insert(expand(entry.at("path").get<std::string>()));
    } else {
      // An entry with neither "path" nor "url" makes at() throw, which fails the test.
      declared.urls.insert(entry.at("url").get<std::string>());
    }
  }
}

TEST(CapabilityFile, EveryDeclaredGrantIsAdmittedWithExactlyItsScopeInTheTwoWindowsOnly) {
  const json capability =
      json::parse(std::ifstream(fs::path(QUILO_SOURCE_DIR) / "app-context/capabilities.json"));
  // A command's scope: the entries of every grant naming it, and its plug-in's global scope.
  std::map<std::string, Declared> declared;
  for (const auto& grant : capability.at("grants")) {
    for (const auto& command : grant.at("commands")) {
      const std::string name = command.get<std::string>();
      // Indexing creates the command even when its grant has no "allow" list, so it is still
      // counted and must resolve to an empty scope.
      add_entries(declared[name], grant.value("allow", json::array()));
      // 7 is the length of "plugin:". In "plugin:dialog|message" the bar is at 13, so 13 - 7 = 6
      // characters are taken: "dialog".
      const std::string plugin = name.substr(7, name.find('|') - 7);
      if (capability.at("global_scopes").contains(plugin)) {
        add_entries(declared[name], capability.at("global_scopes").at(plugin).at("allow"));
      }
    }
  }
  // The number of distinct commands, to be changed together with the capability file. It also
  // stops the loop below from passing on an empty list.
  EXPECT_EQ(declared.size(), 160u);
  for (const auto& [name, scope] : declared) {
    for (const std::string label : {"main", "call"}) {
      const auto resolved = quilo::shell::resolve_grant(name, label, folders);
      ASSERT_TRUE(resolved) << name << " in " << label;
      // Compared for equality, so a scope that is too wide fails just like one that is too narrow.
      EXPECT_EQ(std::set<fs::path>(resolved->paths.begin(), resolved->paths.end()), scope.paths) << name;
      EXPECT_EQ(std::set<std::string>(resolved->urls.begin(), resolved->urls.end()), scope.urls) << name;
    }
    EXPECT_FALSE(quilo::shell::resolve_grant(name, "sign-in-1", folders)) << name;
  }
  // The loop above sees declared commands only. These names check the other direction: undeclared
  // commands are refused even in "main".
  for (const char* refused :
       {"plugin:dialog|message", "plugin:os|hostname", "plugin:window-state|save_window_state"}) {
    EXPECT_FALSE(declared.contains(refused));
    EXPECT_FALSE(quilo::shell::resolve_grant(refused, "main", folders)) << refused;
  }
}

}  // namespace

#pragma once
// The folder gate: the only folders Claude Code may work in.
//
// workdir(shell, folder) -> {folder to run in, is a project folder}
//   Admits, after resolving symbolic links: a project folder (exactly two
//   levels below the project root; flag true); a review workspace
//   <app data>/review/<digits>-<digits> (flag false); a folder the file-system
//   scope allows (the user picked it; it is then remembered in
//   <app data>/review/folders.json); a remembered folder. Answers the resolved
//   folder.
//   Errors, in this order:
//     "la cartella del sito non esiste: <folder as passed>" (relative, missing
//       or not a folder);
//     "cartella dei dati dell'app non trovata" (no application data folder);
//     "cartella home non trovata" (no project root);
//     "Scegli di nuovo la cartella del sito: l'app lavora solo nelle cartelle
//       che hai scelto tu." (a ".." component; inside the application data
//       folder but not a workspace; neither allowed nor remembered).
//
// folders.json is a compact JSON array of folder paths in the order they were
// admitted, replaced whole by an atomic write; a broken file reads as empty.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::claude {

inline constexpr std::string_view kChooseAgain =
    "Scegli di nuovo la cartella del sito: l'app lavora solo nelle cartelle che hai scelto tu.";

struct Workdir {
  std::filesystem::path folder;
  bool project = false;
};

Result<Workdir> workdir(const shell::ShellHandle& shell, const std::string& folder);
std::vector<std::string> remembered(const std::filesystem::path& app_data);
bool workspace_name(std::string_view name);

}  // namespace quilo::claude

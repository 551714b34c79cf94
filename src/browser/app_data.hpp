#pragma once
// The application data folder, under which site review keeps the browser
// profiles and the review workspaces.
#include <filesystem>

#include "common/result.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::browser {

// Error: "cartella dei dati dell'app non trovata" when the shell names none.
inline Result<std::filesystem::path> app_data(const shell::ShellHandle& shell) {
  const auto& folder = shell.folders().app_data;
  if (folder.empty()) return fail("cartella dei dati dell'app non trovata");
  return folder;
}

}  // namespace quilo::browser

#pragma once
// The project root: the folder under which the web projects live.
//
// root() -> $HOME/Quilo, computed on every call (neither created nor checked).
//   Errors: "cartella home non trovata" when HOME is unset, empty or not an
//   absolute path (a relative HOME would put projects under whatever folder
//   the app happened to start in).
#include <filesystem>

#include "common/result.hpp"

namespace quilo {

Result<std::filesystem::path> root();

}  // namespace quilo

/*
 * Joins paths only, without touching the disk: HOME=/home/u gives /home/u/Quilo, and a relative
 * HOME=work is refused.
 */
#include "root/root.hpp"

#include <cstdlib>

namespace quilo {

Result<std::filesystem::path> root() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail("cartella home non trovata");
  const std::filesystem::path folder(home);
  if (!folder.is_absolute()) return fail("cartella home non trovata");
  return folder / "Quilo";
}

}  // namespace quilo

/*
 * Hands a folder to GIO's trash call and turns its answer into a Result, with a fixed text when no
 * error was filled in.
 */
#include "projects/trash.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "common/owned.hpp"

namespace quilo::projects {

Result<void> move_to_trash(const std::filesystem::path& path) {
  const Owned<GFile, g_object_unref> file(g_file_new_for_path(path.c_str()));
  OutParam<GError, g_error_free> error;
  if (g_file_trash(file.get(), nullptr, error.out())) return {};
  return fail(error ? error->message : "unknown error");
}

}  // namespace quilo::projects

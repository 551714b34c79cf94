#include "projects/trash.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace quilo::projects {

Result<void> move_to_trash(const std::filesystem::path& path) {
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()), g_object_unref);
  GError* error = nullptr;
  if (g_file_trash(file.get(), nullptr, &error)) return {};
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return fail(std::move(text));
}

}  // namespace quilo::projects

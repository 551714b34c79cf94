// The app scheme's asset lookup on any request path: it answers a table entry
// (the fallbacks included) or nothing, never something outside the table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "shell/assets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto served = quilo::shell::assets::serve(path);
  if (!served) return 0;
  check(served->path.starts_with("/"), "the answering entry is a table path");
  check(served->path.find("/../") == std::string_view::npos && !served->path.ends_with("/.."),
        "no climbing entry");
  check(!served->mime_type.empty(), "every answer has a type");
  const auto again = quilo::shell::assets::serve(served->path);
  check(again && again->path == served->path && again->body == served->body, "the entry answers for itself");
  if (served->mime_type == "text/html") check(!served->policy.empty(), "pages carry their policy");
  return 0;
}

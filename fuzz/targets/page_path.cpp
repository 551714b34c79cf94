// Paths from pages, before the fs plug-in's scope test: absolute, lexically
// normal, never climbing, never holding NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "shell/fs_scope.hpp"

// Runs the input through the path normaliser once and sorts the outcome. A refusal must carry one
// of four known texts, while an accepted path must meet each rule on its form and then come back
// unchanged from a second pass.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  // The explicit size keeps NUL bytes inside the view, so the normaliser gets to see them.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto path = quilo::shell::normalise_page_path(text);
  if (!path) {
    const auto& error = path.error();
    check(error == "the path is empty" || error == "the path contains a NUL byte" ||
              error.starts_with("the path is not absolute: ") ||
              error.starts_with("the path must not contain \"..\": "),
          "a refusal is one of the documented texts");
    return 0;
  }
  const std::string native = path->native();
  check(path->is_absolute(), "the path is absolute");
  check(native.find('\0') == std::string::npos, "the path holds no NUL");
  // The root is exempt, since its single slash is the whole path.
  check(native == "/" || !native.ends_with("/"), "no trailing slash");
  check(*path == path->lexically_normal() || path->lexically_normal() == native + "/", "the path is normal");
  for (const auto& part : *path) check(part != "..", "the path never climbs");
  for (const auto& part : *path) check(part != ".", "the path has no '.' part");
  // Normalising again changes nothing.
  const auto again = quilo::shell::normalise_page_path(native);
  check(again && *again == *path, "normalising is stable");
  return 0;
}

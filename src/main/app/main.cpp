// The process entry point: assembles Quilo and hands the main thread to the
// event loop (see startup.hpp for the order).
#include <cstdio>
#include <string_view>

#include "common/startup_marks.hpp"
#include "main/app/context.hpp"
#include "main/app/startup.hpp"

namespace {

#ifdef QUILO_AUTOMATION
constexpr bool automation_built = true;
#else
constexpr bool automation_built = false;
#endif

bool automation_asked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") return true;
  }
  return false;
}

}  // namespace

// "--automation" lets WebKitWebDriver drive the main window. Only the test and
// benchmark builds have it; the shipped app refuses it before anything
// starts, so that no driver can take over a user's window.
int main(int argc, char** argv) {
  quilo::startup_mark("main");
  quilo::app::StartOptions options;
  options.make_context = quilo::app::build_app_context;
  options.automation = automation_asked(argc, argv);
  if (options.automation && !automation_built) {
    std::fputs("quilo: --automation is not available in this build\n", stderr);
    return 2;
  }
  return quilo::app::run_app(argc, argv, std::move(options));
}

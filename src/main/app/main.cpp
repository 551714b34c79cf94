// The process entry point: assembles Quilo and hands the main thread to the
// event loop (see startup.hpp for the order).
#include <string_view>

#include "main/app/context.hpp"
#include "main/app/startup.hpp"

namespace {

// "--automation" lets WebKitWebDriver drive the main window; builds without
// QUILO_AUTOMATION ignore it.
bool automation_asked(int argc, char** argv) {
#ifdef QUILO_AUTOMATION
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") return true;
  }
#else
  (void)argc;
  (void)argv;
#endif
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  quilo::app::StartOptions options;
  options.make_context = quilo::app::build_app_context;
  options.automation = automation_asked(argc, argv);
  return quilo::app::run_app(argc, argv, std::move(options));
}

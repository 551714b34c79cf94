// The process entry point: assembles Quilo and hands the main thread to the
// event loop (see startup.hpp for the order).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/startup_marks.hpp"
#include "common/test_trust.hpp"
#include "main/app/context.hpp"
#include "main/app/startup.hpp"

#ifdef QUILO_AUTOMATION
#include "main/app/call_probe.hpp"
#endif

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

// The test build trusts the test run's own CA through these, so that no test
// ever adds it to the machine's trust store.
void read_test_trust() {
  if constexpr (automation_built) {
    const char* bundle = std::getenv("QUILO_TEST_CA_BUNDLE");
    const char* cert = std::getenv("QUILO_TEST_SERVER_CERT");
    quilo::set_test_trust({bundle != nullptr ? bundle : "", cert != nullptr ? cert : ""});
  }
}

}  // namespace

// "--automation" lets WebKitWebDriver drive the main window. Only the test and
// benchmark builds have it; the shipped app refuses it before anything
// starts, so that no driver can take over a user's window.
int main(int argc, char** argv) {
  quilo::startup_mark("main");
  read_test_trust();
  quilo::app::StartOptions options;
  options.make_context = quilo::app::build_app_context;
  options.automation = automation_asked(argc, argv);
  if (options.automation && !automation_built) {
    std::fputs("quilo: --automation is not available in this build\n", stderr);
    return 2;
  }
#ifdef QUILO_AUTOMATION
  if (options.automation) options.extra_commands = quilo::app::call_probe_commands();
#endif
  return quilo::app::run_app(argc, argv, std::move(options));
}
